// Writes the seed corpus of the layout-file fuzzer: layouts as the grid's
// writer stores them. Run: layout_seed_corpus <folder>
#include "layout_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A seed the reader refuses would only test the refusal: stop instead.
void Save(const std::string& folder, const std::string& name, const std::vector<TStoredView>& views)
{
    // The views are formatted and parsed again in memory first, so a layout that does not read
    // back leaves no file behind.
    const QByteArray bytes = FormatLayout(views);
    if (ParseLayout(bytes) != views) {
        std::fprintf(stderr, "%s does not read back\n", name.c_str());
        std::exit(1);
    }
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    // The explicit flush brings out a failed open or a full disk here; the destructor would drop
    // the error silently.
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: layout_seed_corpus FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const QString umlauts = QStringLiteral("Größe Maß Übung");
    // The positions 2, 0, 1 differ from the stored order, so a reader that ignored them would
    // still have to return them unchanged to pass the comparison.
    Save(folder, "written_answers_sorted",
         {{{{QStringLiteral("tvAnswersID"), 2, 60, false},
            {QStringLiteral("tvAnswersQuestion"), 0, 70, false},
            {QStringLiteral("tvAnswersAnswer"), 1, 80, true}},
           QStringLiteral("tvAnswersQuestion"),
           1}});
    // Names with outer and double blanks, umlauts, a tab, a line break or no characters must
    // survive the round trip, as must the widths 0 and 100000.
    Save(folder, "written_odd_names_zero_widths",
         {{{{QStringLiteral(" Probe  Name "), 0, 0, false},
            {umlauts, 1, 0, true},
            {QString(), 2, 100000, false},
            {QStringLiteral("Tab\there\r\nzwei Zeilen"), 3, 1, false}},
           umlauts,
           0}});
    // The default view between two filled ones has to keep its place, or the views read back would
    // differ.
    Save(folder, "written_three_views",
         {{{{QStringLiteral("a"), 0, 10, false}}, QStringLiteral("a"), 1},
          TStoredView{},
          {{{QStringLiteral("b"), 1, 20, true}, {QStringLiteral("c"), 0, 30, false}}, QStringLiteral("c"), 0}});
    Save(folder, "written_no_views", {});
    return 0;
}
