#pragma once

#include <string>
#include <string_view>

// Values in the settings file are single lines; texts that may hold line
// breaks or "=" are stored encoded.

// Address fields: "=" as "&#61;", a line break as "<br />". Encoding drops
// every LF and turns each remaining CR into "<br />"; decoding turns "&#61;"
// into "=" and then "<br />" into CR LF.
std::string EncodeAddressValue(std::string_view text);
std::string DecodeAddressValue(std::string_view value);

// Question texts (`Frage`) are decoded like address values.
std::string DecodeQuestionText(std::string_view value);

// Answers (`Antwort`): each CR LF as "<br />", "=" kept. A lone CR or LF is
// also stored as "<br />", since it would otherwise end the key line.
std::string EncodeAnswer(std::string_view text);
std::string DecodeAnswer(std::string_view value);

// `EditProperties`: the editor description with "<br />" for each line break,
// turned back into lines separated by CR.
std::string DecodeEditProperties(std::string_view value);
