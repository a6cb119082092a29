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

    const std::string& StringConst() const { return StringConst_; }
    const std::vector<std::string>& Arguments() const { return Arguments_; }
    std::string Text(std::string_view textInForce) const;

private:
    std::string StringConst_;
    std::vector<std::string> Arguments_;
};
