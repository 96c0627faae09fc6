// velouran-report [folder]: writes <folder>/velouran-report/index.html with a picture of every .txd, .dff and
// .col file found under the folder (default: the working directory). Converts nothing.
#include "report/folder_report.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: velouran-report [folder]\n");
        return 2;
    }
    std::string folder = argc == 2 ? argv[1] : ".";
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    ReportFigures figures;
    std::string error;
    if (!writeFolderReport(folder, &figures, &error)) {
        std::fprintf(stderr, "velouran-report: %s\n", error.c_str());
        return 1;
    }
    std::printf("%u files, %u images, %u unreadable, %.2f s\nReport: %s/%s/index.html\n", figures.files,
                figures.images, figures.unreadable, figures.seconds, folder.c_str(), kReportFolderName);
    return 0;
}
