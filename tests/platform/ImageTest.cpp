#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/Device.hpp"
#include "platform/Image.hpp"
#include "platform/Paths.hpp"
#include "tests/platform/TempRoot.hpp"

using namespace platform;

namespace {

// The first 24 bytes of a PNG file of the given pixel size.
std::string pngHeader(unsigned width, unsigned height) {
    std::string h = "\x89PNG\r\n\x1a\n";
    h += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (unsigned v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((v >> shift) & 0xFF);
    return h;
}

class ImageTest : public TempRoot {
protected:
    void SetUp() override {
        TempRoot::SetUp();
        Image::clearCache();
        scale_ = Device::screenScale();
        writeBundleFile("both.png", pngHeader(10, 12));
        writeBundleFile("both@2x.png", pngHeader(20, 24));
        writeBundleFile("plain.png", pngHeader(7, 9));
        writeBundleFile("icons/deep@2x.png", pngHeader(8, 8));
        writeBundleFile("notes.txt", pngHeader(30, 30));
        writeBundleFile("broken.png", "not a png at all, but long enough");
    }
    void TearDown() override {
        Device::setScreenScale(scale_);
        Image::clearCache();
        TempRoot::TearDown();
    }
    double scale_ = 1;
};

TEST_F(ImageTest, NamedImagesComeFromTheBundleAtTheScreensScale) {
    struct Case {
        double screenScale;
        const char* name;
        bool found;
        const char* cachedName;
        double scale, width, height;
    };
    const Case cases[] = {
        {2, "both", true, "both.png", 2, 10, 12},      // the @2x file first, measured in points
        {2, "both.png", true, "both.png", 2, 10, 12},  // with or without the extension: one image
        {2, "plain", true, "plain.png", 1, 7, 9},      // no @2x file: the plain one
        {2, "icons/deep", true, "icons/deep.png", 2, 4, 4},
        {2, "notes.txt", true, "notes.txt", 1, 30, 30},  // another extension, kept
        {2, "missing", false, "", 0, 0, 0},
        {2, "broken", false, "", 0, 0, 0},
        {1, "both", true, "both.png", 1, 10, 12},  // scale 1: the plain file even where there is a @2x
        {1, "icons/deep", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(c.screenScale));
        Image::clearCache();
        Device::setScreenScale(c.screenScale);
        for (int ask = 0; ask < 2; ++ask) {  // the second answer comes from the caches
            auto image = Image::imageNamed(c.name);
            ASSERT_EQ(image != nullptr, c.found);
            if (!image) continue;
            EXPECT_EQ(image->name(), c.cachedName);
            EXPECT_EQ(image->scale(), c.scale);
            EXPECT_EQ(image->size().width, c.width);
            EXPECT_EQ(image->size().height, c.height);
        }
    }
}

TEST_F(ImageTest, ABundleFolderWithATrailingSlashFindsTheSameFiles) {
    Device::setScreenScale(2);
    Paths::setBundle((root() / "bundle").string() + "/");
    auto image = Image::imageNamed("both");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2);
    // A file read directly is named by its file name.
    auto direct = Image::imageWithContentsOfFile((root() / "bundle" / "icons" / "deep@2x.png").string(), 2);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->name(), "deep@2x.png");
    EXPECT_EQ(direct->size().width, 4);
}

// A bundle's list of image sizes answers for the files it names without
// their being read (a listed file need not even be there); a file it lacks
// is read as before, and a list out of order, or a line that is no
// "<name> <width> <height>", is not trusted.
TEST_F(ImageTest, TheBundlesListOfSizesAnswersForTheFilesItNames) {
    struct Case {
        const char* list;
        const char* name;
        bool found;
        double scale, width, height;
    };
    const Case cases[] = {
        {"both@2x.png 40 48\nlisted.png 6 8\n", "both", true, 2, 20, 24},  // the list, not the file (10 x 12)
        {"both@2x.png 40 48\nlisted.png 6 8\n", "listed", true, 1, 6, 8},  // no file at all
        {"both@2x.png 40 48\nlisted.png 6 8\n", "plain", true, 1, 7, 9},   // not listed: its file
        {"both@2x.png 40 48\nlisted.png 6 8", "listed", true, 1, 6, 8},     // no line end at the end
        {"listed.png 6 8\nboth@2x.png 40 48\n", "both", true, 2, 10, 12},  // out of order: the files
        {"listed.png 6 8\nboth@2x.png 40 48\n", "listed", false, 0, 0, 0},
        {"a.png x 3\nb.png 0 5\nc.png 4\nd.png 4 5 6\n", "a", false, 0, 0, 0},
        {"a.png x 3\nb.png 0 5\nc.png 4\nd.png 4 5 6\n", "b", false, 0, 0, 0},
        {"a.png x 3\nb.png 0 5\nc.png 4\nd.png 4 5 6\n", "c", false, 0, 0, 0},
        {"a.png x 3\nb.png 0 5\nc.png 4\nd.png 4 5 6\n", "d", false, 0, 0, 0},
    };
    Device::setScreenScale(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with the list " + c.list);
        writeBundleFile("Images.index", c.list);
        Image::clearCache();
        auto image = Image::imageNamed(c.name);
        ASSERT_EQ(image != nullptr, c.found);
        if (!image) continue;
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->size().width, c.width);
        EXPECT_EQ(image->size().height, c.height);
    }
}

// The built bundle's list agrees with its files: every image it names is
// there, a PNG of the size listed.
TEST(ImageBundleTest, TheBuiltBundlesListOfSizesAgreesWithItsFiles) {
    const std::string bundle = PLINKORA_BUNDLE_DIR;
    std::ifstream list(bundle + "/Images.index");
    ASSERT_TRUE(list) << "the bundle has no list of image sizes";
    std::string file;
    unsigned width = 0, height = 0;
    int count = 0;
    while (list >> file >> width >> height) {
        SCOPED_TRACE(file);
        auto image = Image::imageWithContentsOfFile(bundle + "/" + file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size().width, width);
        EXPECT_EQ(image->size().height, height);
        ++count;
    }
    EXPECT_TRUE(list.eof());
    EXPECT_GT(count, 0);
}

}  // namespace
