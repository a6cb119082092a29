#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "archive_commands.h"
#include "file_io.h"
#include "labfile_commands.h"
#include "organizer_commands.h"
#include "protocol_command.h"

namespace {

int Usage()
{
    std::fputs("usage: kalvuna-tool COMMAND ARGS...\n"
               "  list ARCHIVE                          list the members of a container\n"
               "  extract ARCHIVE MEMBER [OUTFILE]      write a member to OUTFILE or stdout\n"
               "  add ARCHIVE NAME INFILE [--method lh0|lh1|lh5]\n"
               "                                        append INFILE as member NAME\n"
               "  delete ARCHIVE PATTERN...             delete the matching members\n"
               "  show LABFILE                          laboratory, comparison, finalized, records, address pages\n"
               "  pack LABFILE.LAB [CONTAINER]          a pair into a container\n"
               "  unpack CONTAINER [FOLDER]             a container into a pair\n"
               "  protocol LABFILE OUT.pdf [--layout FILE]\n"
               "                                        the input protocol as PDF\n"
               "  check LABFILE|FOLDER...               one line per file not finalized or not complete\n"
               "  export LABFILE|FOLDER... [-o OUT.csv|OUT.xlsx]\n"
               "                                        the results as one long-format table\n"
               "  make TEMPLATE PARTICIPANTS.csv OUTFOLDER\n"
               "                                        one container per laboratory from a template\n",
               stderr);
    return 2;
}

using TCommand = int (*)(const std::vector<std::string>&);

struct TCommandEntry {
    const char* Name;
    TCommand Run;
};

// One row per command; lab-file commands join this table.
constexpr TCommandEntry kCommands[] = {
    {"list", CommandList},
    {"extract", CommandExtract},
    {"add", CommandAdd},
    {"delete", CommandDelete},
    {"show", CommandShow},
    {"pack", CommandPack},
    {"unpack", CommandUnpack},
    {"protocol", CommandProtocol},
    {"check", CommandCheck},
    {"export", CommandExport},
    {"make", CommandMake},
};

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail like a full disk, reported as such.
    ReportFileSizeLimitAsWriteError();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0)
        return Usage();
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : kCommands) {
        if (std::strcmp(argv[1], command.Name) != 0)
            continue;
        try {
            return command.Run(args);
        } catch (const TUsageError&) {
            return Usage();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return Usage();
}
