// Writes the seed corpora of the fuzz targets from resource files: every file under the input folders as it is
// for the loader, and its inflated blocks (see fuzz_input.h) for the target of its format. The undamaged resource
// of each format from the resource builder is added to both.
//
//   make_fuzz_seeds OUTPUT_DIR [RESOURCE_DIR...]
//
// OUTPUT_DIR receives the folders loader, ytd, ydr, ydd and yft.
#include "resource/rsc_file.h"
#include "tests/builder/damaged_inputs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeSeed(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The per-format input of a resource file: settings choice 0, the header, the blocks without their zero tail.
bool blocksSeed(const fs::path& file, std::vector<uint8_t>* seed)
{
    std::vector<uint8_t> raw;
    {
        std::ifstream in(file, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    RscFile r = loadResource(file.string().c_str());
    if (!hasRootRecord(r) || raw.size() < 16)
        return false;
    size_t end = r.totalSize();
    while (end > 0 && r.systemData()[end - 1] == 0)
        --end;
    seed->assign(1, 0);
    seed->insert(seed->end(), raw.begin(), raw.begin() + 16);
    seed->insert(seed->end(), r.systemData(), r.systemData() + end);
    return true;
}

void addResource(const fs::path& file, const fs::path& out)
{
    std::string ext = file.extension().string();
    if (ext.size() != 4)
        return;
    std::string format = ext.substr(1);
    std::string name = file.stem().string() + "_" + format;
    std::vector<uint8_t> raw;
    {
        std::ifstream in(file, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    writeSeed(out / "loader" / name, raw);
    std::vector<uint8_t> seed;
    if (blocksSeed(file, &seed))
        writeSeed(out / format / name, seed);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [RESOURCE_DIR...]\n", argv[0]);
        return 2;
    }
    fs::path out = argv[1];
    fs::path built = out / "built";
    fs::create_directories(built);
    struct Format {
        DamagedFormat format;
        const char* file;
    } formats[] = {{DamagedFormat::TextureDictionary, "builder.ytd"},
                   {DamagedFormat::Drawable, "builder.ydr"},
                   {DamagedFormat::DrawableDictionary, "builder.ydd"},
                   {DamagedFormat::Fragment, "builder.yft"}};
    for (const Format& f : formats) {
        undamagedResource(f.format).writeFile((built / f.file).string());
        addResource(built / f.file, out);
    }
    fs::remove_all(built);
    for (int i = 2; i < argc; ++i)
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[i]))
            if (e.is_regular_file())
                addResource(e.path(), out);
    return 0;
}
