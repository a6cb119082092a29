#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace labfile_test {

// A small lab file in the form the program writes.
inline const std::string kTable = "PName;PCode;MName;GH;\r\nProbe A;A1;Nitrat;;\r\nProbe B;B1;Sulfat;;";
inline const std::string kSettings =
    "[Versionen]\r\nMinVersionKalvuna=1.0\r\n\r\n[Namen]\r\nLCode=L-17\r\nRBezeichnung=Ringversuch Test\r\n\r\n";

using TMembers = std::vector<std::pair<std::string, std::string>>;

// A container holding the members in this order, as the archive writes it.
std::string ContainerBytes(const TMembers& members);
// The members of a container, read by the archive.
TMembers ContainerMembers(const std::string& bytes);

// Every file below the folder with its bytes (folders as "<dir>", FIFOs,
// devices and symbolic links by their kind).
std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder);

// Whether the tests run with root's rights, for whom every file is writable
// (never on Windows).
bool RunningAsRoot();

// Runs body in a forked child and returns its exit status, or 128 + the
// signal that ended it. An exception in the child gives 99.
int RunInChild(const std::function<int()>& body);

// Becomes the unprivileged user "nobody" (child processes only).
void BecomeNobody();
// Whether a user without rights of owner or group can pass every folder above.
bool FoldersAboveOpenToAll(const std::filesystem::path& folder);
constexpr unsigned kNobody = 65534;

} // namespace labfile_test
