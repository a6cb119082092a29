#pragma once

#include <string>
#include <string_view>

// Windows-1252 is the byte encoding of every lab file. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// characters of the same value, as Windows itself does, so every one of the
// 256 byte values converts to text and back unchanged.
char16_t Win1252ToUnicode(unsigned char byte);

// The byte for a UTF-16 code unit, or -1 when Windows-1252 cannot hold it.
int UnicodeToWin1252(char16_t ch);

// Letter case of Windows-1252 (the ANSI code page): ASCII letters, the
// accented Latin-1 letters (ä/Ä, é/É, ...), š/Š, œ/Œ, ž/Ž and ÿ/Ÿ. Bytes
// without a case partner (ß, µ, digits, signs) stay as they are.
unsigned char UpperWin1252(unsigned char byte);
unsigned char LowerWin1252(unsigned char byte);
bool SameTextAnsi(std::string_view a, std::string_view b);

// UTF-8 <-> Windows-1252 for plain C++ code (messages of the file formats).
std::string Win1252ToUtf8(std::string_view bytes);
std::string Utf8ToWin1252(std::string_view utf8, char replacement = '?');
