// Driver message order for refused drawables, and colour or emissive vectors that lie past their block.
#include "app/driver.h"
#include "common/log.h"
#include "common/namehash.h"
#include "resource/drawable_records.h"
#include "resource/source_view.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Loc = RscBuilder::Loc;

// The lines of the log after "Log started" (the log is read after closing it).
std::vector<std::string> logLines(const std::string& dir)
{
    std::vector<std::string> lines = splitLines(readFileText(dir + "/log.txt"));
    if (!lines.empty())
        lines.erase(lines.begin());
    // Dropped only when it is the last line, so the result holds just what was logged in between.
    // An empty log gives an empty vector.
    if (!lines.empty() && lines.back() == "Log closed")
        lines.pop_back();
    return lines;
}

// Gives each test a fresh temporary directory as working directory with an open log in it, so the
// log can be read back from dir.
class ReviewCoreDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir("review_driver");
        // Must come before openLog, which takes no path: the tests expect log.txt inside dir.
        cwd.reset(new ScopedCwd(dir));
        ASSERT_TRUE(openLog());
    }
    void TearDown() override
    {
        // A test may already have closed the log to read it, so this can be the second close. The
        // log is closed and the working directory left before the tree is removed, since some
        // platforms refuse to delete a file or directory in use.
        closeLog();
        cwd.reset();
        removeTree(dir);
    }
    std::string dir;
    std::unique_ptr<ScopedCwd> cwd;
    Configuration config;
};

} // namespace

TEST_F(ReviewCoreDriver, EveryYdrShowsTheExportLineBeforeItsWarning)
{
    // No root record, a damaged drawable (index beyond the vertex count) and a valid one.
    writeTextFile(dir + "/empty.ydr", "");
    DrawableDesc damaged;
    damaged.models.push_back(singleGeometryModel(triangleGeometry()));
    // The triangle has vertices 0 to 2, so index 7 points past them.
    damaged.models[0].geometries[0].indices[2] = 7;
    ASSERT_TRUE(writeDrawableFile(dir + "/damaged.ydr", damaged));
    DrawableDesc good;
    good.models.push_back(singleGeometryModel(triangleGeometry()));
    ASSERT_TRUE(writeDrawableFile(dir + "/good.ydr", good));

    for (const char* name : {"empty", "damaged", "good"})
        onYdrFile((dir + "/" + name + ".ydr").c_str(), config);
    closeLog();

    std::vector<std::string> lines = logLines(dir);
    // Three lines for each refused file and two for the good one: 3 + 3 + 2 = 8.
    ASSERT_EQ(lines.size(), 8u) << readFileText(dir + "/log.txt");
    EXPECT_EQ(lines[0], "Converting ydr: " + dir + "/empty.ydr");
    EXPECT_EQ(lines[1], "drawable_to_obj");
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(lines[2].rfind("  WARNING: ", 0), 0u);
    EXPECT_NE(lines[2].find(dir + "/empty.ydr"), std::string::npos);
    EXPECT_EQ(lines[3], "Converting ydr: " + dir + "/damaged.ydr");
    EXPECT_EQ(lines[4], "drawable_to_obj");
    EXPECT_EQ(lines[5].rfind("  WARNING: ", 0), 0u);
    EXPECT_NE(lines[5].find(dir + "/damaged.ydr"), std::string::npos);
    EXPECT_EQ(lines[6], "Converting ydr: " + dir + "/good.ydr");
    EXPECT_EQ(lines[7], "drawable_to_obj");
    EXPECT_FALSE(fileExists(dir + "/empty.obj"));
    EXPECT_FALSE(fileExists(dir + "/damaged.obj"));
    EXPECT_TRUE(fileExists(dir + "/good.obj"));
}

TEST(ReviewCoreSource, ColourAndEmissiveVectorsPastTheBlockAreRefused)
{
    // The vector of parameter 0 is moved to the last 4 bytes of the system block: its x lies inside, its y not.
    struct Case {
        const char* parameter;
        bool refused;
    } cases[] = {
        {"matDiffuseColor", true},
        {"emissiveMultiplier", true},
        {"someOtherVector", false}, // not read by any converter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        DrawableDesc d;
        d.shaders.push_back(makeShader("emissive", {vectorParam(c.parameter, 2, 3)}));
        d.models.push_back(singleGeometryModel(triangleGeometry()));
        RscBuilder b;
        DrawableLocs locs;
        addDrawable(b, d, true, &locs);
        std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
        // Asking for 4 bytes more than are in use leaves room for the tail, and the page flags
        // round the size up to what the loaded block will have.
        uint32_t padded = pageFlagsToSize(RscBuilder::flagsForSize(uint32_t(sys.size()) + 4));
        Loc tail = b.alloc(RscBuilder::System, padded - uint32_t(sys.size()), 1);
        b.putF32(tail, padded - 4 - tail.offset, 2.0f);
        // With a padded size of 8192 the vector starts at 8188: x fills bytes 8188 to 8191 and y
        // would start at 8192, outside the block.
        b.putPointer(locs.parameterBlocks[0], kParameterData, tail + (padded - 4 - tail.offset));
        LoadedResource l(b);
        // If the block came out larger, y would lie inside it and the case would test nothing.
        ASSERT_EQ(l.file.systemSize(), padded);
        SrcDrawable v;
        std::string why;
        bool read = readDrawable(l.file, rscRoot(l.file), true, &v, &why);
        EXPECT_EQ(read, !c.refused) << why;
        if (c.refused) {
            EXPECT_NE(why.find("vector"), std::string::npos) << why;
        } else {
            // The drawable still reads, but the parameter is marked as having no vector.
            EXPECT_FALSE(v.shaderGroup.shaders[0].parameters[0].hasVector);
        }
    }
}
