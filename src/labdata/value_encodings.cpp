/*
 * Converts texts with line breaks or "=" to and from one-line settings values by plain text
 * replacement.
 */
#include "value_encodings.h"

#include "lab_text.h"

std::string EncodeAddressValue(std::string_view text)
{
    const std::string withoutLf = ReplaceAll(ReplaceAll(text, "=", "&#61;"), "\n", "");
    return ReplaceAll(withoutLf, "\r", "<br />");
}

std::string DecodeAddressValue(std::string_view value)
{
    return ReplaceAll(ReplaceAll(value, "&#61;", "="), "<br />", "\r\n");
}

std::string DecodeQuestionText(std::string_view value)
{
    return DecodeAddressValue(value);
}

std::string EncodeAnswer(std::string_view text)
{
    // CR LF pairs must go first, or each would give two "<br />"; a lone CR or LF that remains
    // then gives one.
    const std::string pairs = ReplaceAll(text, "\r\n", "<br />");
    return ReplaceAll(ReplaceAll(pairs, "\r", "<br />"), "\n", "<br />");
}

std::string DecodeAnswer(std::string_view value)
{
    return ReplaceAll(value, "<br />", "\r\n");
}

std::string DecodeEditProperties(std::string_view value)
{
    return ReplaceAll(value, "<br />", "\r");
}
