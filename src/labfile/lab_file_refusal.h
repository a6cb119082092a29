#pragma once

#include "errors.h"

#include <string>
#include <vector>

// A refusal to open a lab file: the item name of its string constant and the
// texts for its "%s" (UTF-8). what() is the built-in German text, filled in;
// a window fills the text in force (a translation's) with Text().
class ELabFileRefused final : public EFailedToOpen {
public:
    ELabFileRefused(std::string stringConst, std::vector<std::string> arguments);

    const std::string& StringConst() const { return m_stringConst; }
    const std::vector<std::string>& Arguments() const { return m_arguments; }
    std::string Text(std::string_view textInForce) const;

private:
    std::string m_stringConst;
    std::vector<std::string> m_arguments;
};
