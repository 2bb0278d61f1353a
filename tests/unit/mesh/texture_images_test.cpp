// Texture images written as "texture<material index>.png".
#include "mesh/texture_images.h"
#include "mesh_fixtures.h"

#include "hostsim/sandbox.h"
#include "win/faults.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
namespace MD = ModelerAPI::Data;
using ARGBPixel = ModelerAPI::Texture::ARGBPixel;

namespace {

using Writer = std::function<std::shared_ptr<MeshUtil::TextureData>(const ModelerAPI::Texture&, int,
                                                                    const std::u16string&)>;

// Pairs a printable name with a writer so that each TextureWriters test runs against both entry
// points; PrintTo lets gtest show the name instead of raw bytes.
struct WriterCase {
    const char* name;
    Writer write;
    friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }
};

// The first case adapts WriteTexturePng by building a material-type AttributeIndex from the int,
// and the second uses WriteTexturePngByIndex as it is, so both go through identical checks.
const WriterCase kWriters[] = {
    {"WriteTexturePng",
     [](const ModelerAPI::Texture& t, int index, const std::u16string& folder) {
         return MeshUtil::WriteTexturePng(
             t, ModelerAPI::AttributeIndex(ModelerAPI::MaterialAttributeType, index), folder);
     }},
    {"WriteTexturePngByIndex", &MeshUtil::WriteTexturePngByIndex},
};

// Returns bare file names so a test can assert the exact contents of a folder, for instance that
// no temporary file is left beside the image.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path().filename());
    return files;
}

class TextureWriters : public ::testing::TestWithParam<WriterCase> {
protected:
    hostsim::Sandbox sandbox;
    // Declared after sandbox, so sandbox.root is already set when this initializer runs.
    fs::path folder = sandbox.root / "textures";
    void SetUp() override { fs::create_directories(folder); }
};

// The image is named texture<index>.png and joined to the folder with a backslash, its sizes and
// mirror flags come from the texture data (mirroredX was never set), and the written pixels decode
// back unchanged.
TEST_P(TextureWriters, IndexTwelveGivesTexture12HoldingTheModelsPixels) {
    auto data = hostsim::MakeTexture("Bricks", 5, 3);
    data->xSize = 2.5;
    data->ySize = 1.25;
    data->mirroredY = true;
    auto image = GetParam().write(ModelerAPI::Texture(data), 12, U16(folder));

    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileName, u"texture12.png");
    EXPECT_EQ(image->filePath, U16(folder) + u"\\texture12.png");
    EXPECT_EQ(image->xSize, 2.5);
    EXPECT_EQ(image->ySize, 1.25);
    EXPECT_FALSE(image->mirroredX);
    EXPECT_TRUE(image->mirroredY);
    DecodedPng png = DecodePng(folder / "texture12.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 5u);
    EXPECT_EQ(png.height, 3u);
    EXPECT_TRUE(SamePixels(png.pixels, data->pixels));
    EXPECT_EQ(FilesIn(folder), std::vector<fs::path>{"texture12.png"});
}

TEST_P(TextureWriters, AFolderEndingWithASeparatorGetsNoSecond) {
    auto texture = ModelerAPI::Texture(hostsim::MakeTexture("t", 2, 2));
    // A folder that ends in either separator gets no second one; both rounds write texture4.png,
    // and the second replaces the first.
    for (std::u16string separator : {u"/", u"\\"}) {
        auto image = GetParam().write(texture, 4, U16(folder) + separator);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->filePath, U16(folder) + separator + u"texture4.png");
    }
    EXPECT_TRUE(DecodePng(folder / "texture4.png").ok);
}

// The texture is built by a factory, so each combined case gets its own fresh texture.
struct NoImageCase {
    const char* name;
    std::function<std::shared_ptr<MD::Texture>()> texture;
    friend void PrintTo(const NoImageCase& c, std::ostream* os) { *os << c.name; }
};

// Combine runs each writer against each texture that must give no image.
class TexturesGivingNoImage : public ::testing::TestWithParam<std::tuple<WriterCase, NoImageCase>> {};

TEST_P(TexturesGivingNoImage, LeaveTheFolderAsItWas) {
    hostsim::Sandbox sandbox;
    fs::path folder = sandbox.root / "textures";
    fs::create_directories(folder);
    auto [writer, c] = GetParam();
    // The writer must return nullptr and create nothing in the folder, not even a temporary file.
    EXPECT_EQ(writer.write(ModelerAPI::Texture(c.texture()), 3, U16(folder)), nullptr);
    EXPECT_TRUE(FilesIn(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TexturesGivingNoImage,
    ::testing::Combine(::testing::ValuesIn(kWriters),
                       ::testing::Values(NoImageCase{"empty", [] { return hostsim::MakeTexture("t", 0, 0); }},
                                         NoImageCase{"fewer_pixels_than_the_map",
                                                     [] {
                                                         auto t = hostsim::MakeTexture("t", 4, 4);
                                                         // A 4 by 4 map needs 16 pixels, but the vector is
                                                         // cut to 10.
                                                         t->pixels.resize(10);
                                                         return t;
                                                     }},
                                         NoImageCase{"more_pixels_than_the_map",
                                                     [] {
                                                         auto t = hostsim::MakeTexture("t", 2, 2);
                                                         // A 2 by 2 map needs 4 pixels, but the vector is
                                                         // grown to 9.
                                                         t->pixels.resize(9);
                                                         return t;
                                                     }})),
    [](const auto& info) {
        // Produces names such as WriteTexturePng_empty.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_P(TextureWriters, AMissingFolderGivesNoImage) {
    fs::path missing = folder / "missing";
    EXPECT_EQ(GetParam().write(ModelerAPI::Texture(hostsim::MakeTexture("t", 2, 2)), 3, U16(missing)),
              nullptr);
    // The writer does not create a folder that is missing.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_P(TextureWriters, AReadOnlyFolderGivesNoImageAndLeavesNoTemporaryFile) {
    // Opening any file under the folder for writing now fails, so the folder behaves as read-only.
    win::InjectFault(win::Fault::OpenForWrite, folder.string() + "/");
    EXPECT_EQ(GetParam().write(ModelerAPI::Texture(hostsim::MakeTexture("t", 2, 2)), 3, U16(folder)),
              nullptr);
    EXPECT_TRUE(FilesIn(folder).empty());
}

// Windows refuses a path of MAX_PATH (260) characters: the temporary file beside the
// image must fit wherever the image's own path fits.
TEST_P(TextureWriters, AnImagePathOfTheLongestLengthIsWritten) {
    const std::u16string fileName = u"\\texture12.png";
    // The directory name is sized so that root, separator, name and "\texture12.png" come to 259
    // characters: with a 40-character root that is 259 - 14 - 40 - 1 = 204 'd's, and 40 + 1 + 204
    // + 14 = 259.
    fs::path deep = sandbox.root / std::string(259 - fileName.size() - sandbox.root.string().size() - 1, 'd');
    fs::create_directories(deep);
    // This checks that the arithmetic held once the path was converted.
    ASSERT_EQ(U16(deep).size() + fileName.size(), 259u);
    EXPECT_NE(GetParam().write(ModelerAPI::Texture(hostsim::MakeTexture("t", 2, 2)), 12, U16(deep)), nullptr);
    EXPECT_EQ(FilesIn(deep), std::vector<fs::path>{"texture12.png"});
}

// The usage statistics count the format of every image written, and of no image that failed.
TEST_P(TextureWriters, CallsTheWrittenHookOncePerImageWritten) {
    // It is static so that the lambda needs no capture, and it is reset because the test runs once
    // for each writer.
    static int calls;
    calls = 0;
    MeshUtil::SetTextureWrittenHook([] { ++calls; });
    GetParam().write(ModelerAPI::Texture(hostsim::MakeTexture("t", 2, 2)), 3, U16(folder));
    // This write fails because the folder is missing, so only the first write may count.
    GetParam().write(ModelerAPI::Texture(hostsim::MakeTexture("t", 2, 2)), 4, U16(folder / "missing"));
    // The hook is cleared so that later tests do not add to this counter.
    MeshUtil::SetTextureWrittenHook(nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_P(TextureWriters, AFailedWriteKeepsTheEarlierImage) {
    auto first = hostsim::MakeTexture("first", 3, 2);
    ASSERT_NE(GetParam().write(ModelerAPI::Texture(first), 12, U16(folder)), nullptr);
    // Wider than the PNG encoder accepts: the encoding fails after the file was opened.
    auto tooWide = hostsim::MakeTexture("wide", 1'000'001, 1, [](Int32, Int32) {
        return ARGBPixel{255, 1, 2, 3};
    });
    EXPECT_EQ(GetParam().write(ModelerAPI::Texture(tooWide), 12, U16(folder)), nullptr);

    DecodedPng png = DecodePng(folder / "texture12.png");
    ASSERT_TRUE(png.ok);
    // The earlier image survives whole, so a failed encoding does not replace an existing file.
    EXPECT_TRUE(SamePixels(png.pixels, first->pixels));
    EXPECT_EQ(FilesIn(folder), std::vector<fs::path>{"texture12.png"});
}

TEST_P(TextureWriters, EightThreadsWritingOneFileLeaveOneWholeImage) {
    std::vector<std::shared_ptr<MD::Texture>> textures;
    // Widths 40 to 47 and a red channel of t * 30 make each of the eight textures different from
    // the others.
    for (int t = 0; t < 8; ++t)
        textures.push_back(hostsim::MakeTexture("t", 40 + t, 30, [t](Int32 x, Int32 y) {
            return ARGBPixel{255, static_cast<uint8_t>(t * 30), static_cast<uint8_t>(x),
                             static_cast<uint8_t>(y)};
        }));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                EXPECT_NE(GetParam().write(ModelerAPI::Texture(textures[t]), 7, U16(folder)), nullptr);
        });
    for (auto& thread : threads)
        thread.join();

    DecodedPng png = DecodePng(folder / "texture7.png");
    ASSERT_TRUE(png.ok);
    // The final file must match exactly one texture in full, never a mix of two, and it must be
    // the only file left.
    auto written = std::find_if(textures.begin(), textures.end(),
                                [&](const auto& t) { return SamePixels(png.pixels, t->pixels); });
    EXPECT_NE(written, textures.end());
    EXPECT_EQ(FilesIn(folder), std::vector<fs::path>{"texture7.png"});
}

// A memo skips an image only when its file holds the same pixels: a refused rename shows
// whether a write was attempted.
TEST_P(TextureWriters, UnderAMemoOnlyTheSamePixelsInItsFolderAreNotWrittenAgain) {
    fs::path elsewhere = sandbox.root / "elsewhere";
    fs::create_directories(elsewhere);
    auto bricks = ModelerAPI::Texture(hostsim::MakeTexture("bricks", 3, 2));
    auto other = ModelerAPI::Texture(hostsim::MakeTexture("other", 3, 2, [](Int32 x, Int32) {
        return ARGBPixel{255, 9, static_cast<uint8_t>(x), 9};
    }));
    // The memo covers only folder and stays alive until the end of the test.
    MeshUtil::TextureWriteMemo memo(U16(folder));
    ASSERT_NE(GetParam().write(bricks, 5, U16(folder)), nullptr);
    ASSERT_NE(GetParam().write(bricks, 5, U16(elsewhere)), nullptr);
    // From here every rename is refused, so any write that reaches the rename returns nullptr; a
    // non-null result means the write was skipped.
    win::InjectFaultPattern(win::Fault::Rename, "*");

    EXPECT_NE(GetParam().write(bricks, 5, U16(folder)), nullptr) << "same pixels, same file";
    EXPECT_EQ(GetParam().write(other, 5, U16(folder)), nullptr) << "other pixels";
    EXPECT_EQ(GetParam().write(bricks, 6, U16(folder)), nullptr) << "another file";
    EXPECT_EQ(GetParam().write(bricks, 5, U16(elsewhere)), nullptr) << "outside the memo's folder";
    // With the file gone the memo must not skip, so the write is attempted and the refused rename
    // makes it fail.
    fs::remove(folder / "texture5.png");
    EXPECT_EQ(GetParam().write(bricks, 5, U16(folder)), nullptr) << "the file was removed";
}

TEST_P(TextureWriters, WithoutAMemoTheSamePixelsAreWrittenAgain) {
    auto bricks = ModelerAPI::Texture(hostsim::MakeTexture("bricks", 3, 2));
    {
        // The memo ends with this block, so it no longer applies to the writes below.
        MeshUtil::TextureWriteMemo memo(U16(folder));
    }
    ASSERT_NE(GetParam().write(bricks, 5, U16(folder)), nullptr);
    win::InjectFaultPattern(win::Fault::Rename, "*");
    // Without a memo the same pixels are written again, and the refused rename makes that write
    // fail.
    EXPECT_EQ(GetParam().write(bricks, 5, U16(folder)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Writers, TextureWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// When the host fails to read pixels, WriteTexturePngByIndex returns nullptr while WriteTexturePng
// lets the GS::Exception through.
TEST(TextureImages, AHostErrorLeavesOnlyTheWriterThatDoesNotCatch) {
    hostsim::Sandbox sandbox;
    auto data = hostsim::MakeTexture("t", 2, 2);
    data->failPixelRead = true;
    ModelerAPI::Texture texture(data);
    EXPECT_EQ(MeshUtil::WriteTexturePngByIndex(texture, 1, U16(sandbox.root)), nullptr);
    EXPECT_THROW(MeshUtil::WriteTexturePng(texture,
                                           ModelerAPI::AttributeIndex(ModelerAPI::MaterialAttributeType, 1),
                                           U16(sandbox.root)),
                 GS::Exception);
}

// A path with non-ASCII characters comes back unchanged through ToLocation and ToPath.
TEST(TextureImages, ToLocationKeepsThePath) {
    GS::UniString path;
    EXPECT_EQ(MeshUtil::ToLocation(u"C:\\textures\\木.png").ToPath(&path), NoError);
    EXPECT_EQ(path.Text(), u"C:\\textures\\木.png");
}

} // namespace
