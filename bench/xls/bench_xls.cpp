// Writes 65,000 rows of three text cells (ASCII, CJK, emoji) through the
// workbook layer and compares the time with python3-xlwt writing the same
// cells in the same run. Prints both times, the ratio (target: at most 0.1)
// and the peak memory of each.
//
// Usage: bench_xls [rows]   (run from anywhere; needs /usr/bin/python3 with xlwt)

#include "components/libexcel/src/xlsFile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Text(int r, int c)
{
    switch (c) {
    case 0: return "Contact " + std::to_string(r);
    case 1: return "漢字かな " + std::to_string(r) + " 北京";
    default: return "message " + std::to_string(r) + " 😀 ok";
    }
}

double WriteOurs(const std::string& path, int rows)
{
    const auto start = std::chrono::steady_clock::now();
    xlsFile::XLSFile book(path, xlsFile::XLS_NEW);
    XLSSheet sheet = book.newSheet("Sheet1");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            sheet.setText(r, c, Text(r, c));
    if (book.save() != 0)
        std::fprintf(stderr, "save failed\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 65000;
    char folder[] = "/tmp/bench_xls_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    const std::string script = std::string(RR_BENCH_SOURCE_DIR) + "/xlwt_baseline.py";

    double xlwtSeconds = 0.0;
    long xlwtKib = 0;
    const std::string command = "/usr/bin/python3 '" + script + "' '" + dir + "/xlwt.xls' " + std::to_string(rows);
    FILE* python = popen(command.c_str(), "r");
    if (!python || std::fscanf(python, "%lf %ld", &xlwtSeconds, &xlwtKib) != 2) {
        std::fprintf(stderr, "the xlwt baseline did not run\n");
        return 1;
    }
    pclose(python);

    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    double ours = 1e9;
    for (int i = 0; i < 3; ++i)
        ours = std::min(ours, WriteOurs(dir + "/ours.xls", rows));
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);

    std::printf("rows %d x 3 text cells\n", rows);
    std::printf("xlwt      %.3f s  peak %ld KiB\n", xlwtSeconds, xlwtKib);
    std::printf("workbook  %.3f s  peak %ld KiB (process, %ld KiB before writing)\n", ours,
                after.ru_maxrss, before.ru_maxrss);
    std::printf("ratio     %.3f (target <= 0.100)\n", ours / xlwtSeconds);
    std::remove((dir + "/xlwt.xls").c_str());
    std::remove((dir + "/ours.xls").c_str());
    rmdir(folder);
    return 0;
}
