/*
 * Builds what() from the German constant before the name and the arguments are moved into the
 * members, from which Text() later fills another text.
 */
#include "lab_file_refusal.h"

#include "string_consts.h"

ELabFileRefused::ELabFileRefused(std::string stringConst, std::vector<std::string> arguments)
    : EFailedToOpen(FillStringConst(GermanStringConst(stringConst), arguments)),
      m_stringConst(std::move(stringConst)), m_arguments(std::move(arguments))
{
}

std::string ELabFileRefused::Text(std::string_view textInForce) const
{
    return FillStringConst(textInForce, m_arguments);
}
