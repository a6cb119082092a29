#include <cstdio>
#include <cstring>

namespace {

int Usage()
{
    std::fputs("usage: kalvuna-tool COMMAND ARGS...\n"
               "  list ARCHIVE                          list the members of a container\n"
               "  extract ARCHIVE MEMBER [OUTFILE]      write a member to OUTFILE or stdout\n"
               "  add ARCHIVE NAME INFILE [--method lh0|lh1|lh5]\n"
               "                                        append INFILE as member NAME\n"
               "  delete ARCHIVE PATTERN...             delete the matching members\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0)
        return Usage();
    return Usage();
}
