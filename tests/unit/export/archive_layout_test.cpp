// The archive's entries: the descriptor, texture images, thumbnails and the ZIP writer.
#include "DG.hpp"
#include "export/archive_layout.h"
#include "export_fixture.h"
#include "win/guid.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>

namespace {

using ::testing::ElementsAre;
using E = std::pair<std::string, std::string>;

class Layout : public ExportFixture {
protected:
    Layout() : ExportFixture(false) {}

    // Writes the archive with what `fill` adds.
    template <class Fill> void Write(Fill fill) {
        auto zip = KVN::ZipWriter::Create(archive.u16string());
        ASSERT_TRUE(zip);
        fill(*zip);
        ASSERT_TRUE(zip->Close());
    }

    fs::path File(const std::string& name, const std::string& content) {
        fs::path path = userFolder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // A material entry whose texture image is the file `name` holding `content`.
    std::shared_ptr<MeshUtil::MaterialData> Textured(const std::string& name, const std::string& content) {
        auto material = std::make_shared<MeshUtil::MaterialData>();
        material->texture = std::make_shared<MeshUtil::TextureData>();
        material->texture->fileName = std::u16string(name.begin(), name.end());
        material->texture->filePath = File(content + "-" + name, content).u16string();
        return material;
    }
};

struct ProductIdCase {
    win::GUID guid;
    const char* id;
};

class ProductId : public Layout, public ::testing::WithParamInterface<ProductIdCase> {};

TEST_P(ProductId, DescriptorIsThreeLinesByteForByte) {
    win::SetNextGuids({GetParam().guid});
    fs::path path = userFolder / "info.json";
    KVN::WriteInfoJson(path.u16string());
    EXPECT_EQ(ReadFile(path), std::string("{\n\t\"productId\": \"") + GetParam().id + "\"\n}");
}

INSTANTIATE_TEST_SUITE_P(
    Guids, ProductId,
    ::testing::Values(ProductIdCase{{0x0a1b2c3d, 7, 0x00ff, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
                                    "0a1b2c3d000700ff0123456789abcdef"},
                      // Data2 is decimal: five digits when it needs them.
                      ProductIdCase{
                          {0x0a1b2c3d, 65535, 0x00ff, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
                          "0a1b2c3d6553500ff0123456789abcdef"}));

TEST_F(Layout, DescriptorThatCannotBeOpenedIsLeftUnwritten) {
    fs::path path = userFolder / "info.json";
    win::InjectFault(win::Fault::OpenForWrite, path.string());
    KVN::WriteInfoJson(path.u16string());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(Layout, SharedTextureNamesGiveOneEntryTheLowerIndexs) {
    MaterialEntryMap materials{{3, Textured("texture2.png", "third")},
                               {2, Textured("texture2.png", "second")},
                               {1, std::make_shared<MeshUtil::MaterialData>()}};
    Write([&](KVN::ZipWriter& zip) { EXPECT_TRUE(KVN::AddTexturesToZip(zip, materials, 0, u"textures")); });
    EXPECT_THAT(ZipEntries(archive),
                ElementsAre(E{"textures/", "store"}, E{"textures/texture2.png", "deflate"}));
    EXPECT_EQ(ZipEntry(archive, "textures/texture2.png"), "second");
}

TEST_F(Layout, NoTexturesStillGiveTheFolder) {
    Write([&](KVN::ZipWriter& zip) { KVN::AddTexturesToZip(zip, {}, 0, u"textures"); });
    EXPECT_THAT(ZipEntries(archive), ElementsAre(E{"textures/", "store"}));
}

// Asked after each image: a cancel cuts the rest short, and says so.
TEST_F(Layout, CancelWhilePackingTexturesCutsThemShort) {
    HostInitProcessWindow(GS::UniString("Export"), 3, 0);
    host.progress.cancelAnswers = {{1, 1}};
    MaterialEntryMap materials{{1, Textured("texture1.png", "one")}, {2, Textured("texture2.png", "two")}};
    Write([&](KVN::ZipWriter& zip) { EXPECT_FALSE(KVN::AddTexturesToZip(zip, materials, 0, u"textures")); });
    HostCloseProcessWindow();
    EXPECT_THAT(ZipEntries(archive),
                ElementsAre(E{"textures/", "store"}, E{"textures/texture1.png", "deflate"}));
}

// An image that was never written stays out; one that exists but cannot be stored gives
// the whole archive up.
TEST_F(Layout, TextureThatCannotBeStoredGivesTheArchiveUp) {
    auto material = Textured("texture1.png", "one");
    MaterialEntryMap materials{{1, material}};
    fs::remove(material->texture->filePath);
    Write([&](KVN::ZipWriter& zip) { KVN::AddTexturesToZip(zip, materials, 0, u"textures"); });
    EXPECT_THAT(ZipEntries(archive), ElementsAre(E{"textures/", "store"}));

    fs::remove(archive);
    material = Textured("texture1.png", "one");
    materials = {{1, material}};
    win::InjectFault(win::Fault::OpenForRead, fs::path(material->texture->filePath).string());
    auto zip = KVN::ZipWriter::Create(archive.u16string());
    EXPECT_TRUE(KVN::AddTexturesToZip(*zip, materials, 0, u"textures"));
    EXPECT_FALSE(zip->Close());
    EXPECT_FALSE(fs::exists(archive));
}

struct ThumbnailCase {
    const char* name;
    int32_t count;
    bool host22;
    bool failRender;
    const char* expected; // "render", "capture" or "none"
    friend void PrintTo(const ThumbnailCase& c, std::ostream* os) { *os << c.name; }
};

class Thumbnail : public Layout, public ::testing::WithParamInterface<ThumbnailCase> {};

// The first pixel of the PNG in the archive, as libpng-free Python reads it back.
uint32_t FirstPixel(const fs::path& archive) {
    fs::path png = archive.string() + ".png";
    std::ofstream(png, std::ios::binary) << ZipEntry(archive, "icon.png");
    std::string command = "python3 -c \"import zlib,struct,sys\nd=open(sys.argv[1],'rb').read()\ni=8\nz=b''\n"
                          "while i<len(d):\n n=struct.unpack('>I',d[i:i+4])[0];t=d[i+4:i+8]\n"
                          " if t==b'IDAT': z+=d[i+8:i+8+n]\n i+=12+n\nr=zlib.decompress(z)\n"
                          "print(int.from_bytes(r[1:5],'big'))\" '" +
                          png.string() + "' > '" + png.string() + ".txt'";
    if (std::system(command.c_str()) != 0)
        return 0;
    auto lines = ReadLines(png.string() + ".txt");
    uint32_t rgba = lines.empty() ? 0 : static_cast<uint32_t>(std::stoul(lines[0]));
    return (rgba & 0xFF) << 24 | rgba >> 8; // as ARGB
}

TEST_P(Thumbnail, ChosenByCountAndBuild) {
    const ThumbnailCase& c = GetParam();
    host.failRender = c.failRender;
    BuildValues build = kBuild;
    if (c.host22)
        build.hasExportOptions = false;
    fs::path icon = userFolder / "icon.png";
    Write([&](KVN::ZipWriter& zip) { KVN::AddThumbnail(zip, c.count, icon.u16string(), build); });
    std::string kind = "none";
    if (!ZipEntries(archive).empty()) {
        uint32_t pixel = FirstPixel(archive);
        kind = pixel == hostsim::Host::kRenderColor  ? "render"
               : pixel == hostsim::Host::kFrameColor ? "capture"
                                                     : "?";
    }
    EXPECT_EQ(kind, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, Thumbnail,
                         ::testing::Values(ThumbnailCase{"Below", 14999, false, false, "render"},
                                           ThumbnailCase{"AtLimit", 15000, false, false, "capture"},
                                           ThumbnailCase{"Host22", 15000, true, false, "render"},
                                           ThumbnailCase{"RenderFails", 1, false, true, "none"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A capture that fails at any step writes nothing and releases what it had.
TEST_F(Layout, FailedCaptureWritesNothing) {
    fs::path icon = userFolder / "icon.png";
    for (const char* call : {"GdiplusStartup", "GetDC", "GetClientRect", "CreateCompatibleDC",
                             "CreateCompatibleBitmap", "BitBlt", "FromHBITMAP", "Save"}) {
        win::FailGdiCall(call);
        KVN::CaptureWindowToPng(DGGetFrameWindow(), icon.u16string());
        EXPECT_FALSE(fs::exists(icon)) << call;
        EXPECT_EQ(win::LiveGdiObjects(), 0) << call;
    }
    win::FailGdiCall("");
    KVN::CaptureWindowToPng(nullptr, icon.u16string());
    EXPECT_FALSE(fs::exists(icon));
}

// The writer keeps what the file held when it was added, also when it is rewritten after.
TEST_F(Layout, ZipKeepsContentAsAddedAndSkipsMissingSources) {
    fs::path info = File("info.json", "first");
    Write([&](KVN::ZipWriter& zip) {
        EXPECT_TRUE(zip.AddFile(u"a\\info.json", info.u16string()));
        File("info.json", "second");
        EXPECT_TRUE(zip.AddFile(u"b/info.json", info.u16string()));
        EXPECT_TRUE(zip.AddFile(u"c/info.json", info.u16string()));
        File("info.json", "SECOND"); // as long as before, likely within the same time stamp
        EXPECT_TRUE(zip.AddFile(u"d/info.json", info.u16string()));
        EXPECT_FALSE(zip.AddFile(u"missing.png", (userFolder / "missing.png").u16string()));
        win::InjectFault(win::Fault::OpenForRead, info.string());
        EXPECT_FALSE(zip.AddFile(u"unreadable.json", info.u16string()));
    });
    EXPECT_THAT(ZipEntries(archive), ElementsAre(E{"a/info.json", "deflate"}, E{"b/info.json", "deflate"},
                                                 E{"c/info.json", "deflate"}, E{"d/info.json", "deflate"}));
    EXPECT_EQ(ZipEntry(archive, "a/info.json"), "first");
    EXPECT_EQ(ZipEntry(archive, "b/info.json"), "second");
    EXPECT_EQ(ZipEntry(archive, "c/info.json"), "second");
    EXPECT_EQ(ZipEntry(archive, "d/info.json"), "SECOND");
}

TEST_F(Layout, UnclosedArchiveWritesNothing) {
    auto zip = KVN::ZipWriter::Create(archive.u16string());
    zip->AddFile(u"x", File("x", "x").u16string());
    zip.reset();
    EXPECT_FALSE(fs::exists(archive));
}

// Names are UTF-8 (readers that miss the flag show other characters), and one name is one entry.
TEST_F(Layout, ZipEntryNames) {
    fs::path file = File("a.txt", "a");
    std::ofstream(archive) << "earlier";
    Write([&](KVN::ZipWriter& zip) {
        EXPECT_TRUE(zip.AddFolder(u"models\\Wand"));
        EXPECT_TRUE(zip.AddFolder(u"textures/"));
        EXPECT_TRUE(zip.AddFile(u"models\\Wand\\Ziegel \u00e4.png", file.u16string()));
        EXPECT_FALSE(zip.AddFile(u"models/Wand/Ziegel \u00e4.png", file.u16string()));
        EXPECT_FALSE(zip.AddFolder(u"textures"));
        EXPECT_FALSE(zip.AddFile(u"folder.png", userFolder.u16string()));
    });
    EXPECT_EQ(FolderNames(userFolder), (std::set<std::string>{"Villa.zorvia", "a.txt"}));
    EXPECT_THAT(ZipEntries(archive), ElementsAre(E{"models/Wand/", "store"}, E{"textures/", "store"},
                                                 E{"models/Wand/Ziegel \u00e4.png", "deflate"}));
}

struct UnwrittenCase {
    const char* name;
    bool diskFull;      // the archive's folder has no room left
    const char* source; // "small", "large" (does not compress), another path or none
    bool added;         // what AddFile answers
    bool givenUp;
    bool closed; // else the writer is dropped unclosed
    friend void PrintTo(const UnwrittenCase& c, std::ostream* os) { *os << c.name; }
};

class Unwritten : public Layout, public ::testing::WithParamInterface<UnwrittenCase> {};

// Whatever stops the archive, an earlier one at the path stays as it was and no partial
// file is left beside it.
TEST_P(Unwritten, LeavesTheEarlierArchive) {
    const UnwrittenCase& c = GetParam();
    std::ofstream(archive) << "earlier";
    std::string large(1 << 20, '\0');
    std::mt19937 random(7);
    std::generate(large.begin(), large.end(), [&] { return static_cast<char>(random()); });
    const std::string named = c.source ? c.source : "";
    fs::path source = named == "small"   ? File("small", "small")
                      : named == "large" ? File("large", large)
                                         : fs::path(named);
    if (c.diskFull)
        win::InjectFault(win::Fault::Write, userFolder.string() + "/");
    auto zip = KVN::ZipWriter::Create(archive.u16string());
    ASSERT_TRUE(zip);
    if (c.source != nullptr)
        EXPECT_EQ(zip->AddFile(u"entry", source.u16string()), c.added);
    if (c.givenUp)
        zip->GiveUp();
    if (c.closed)
        EXPECT_FALSE(zip->Close());
    zip.reset();
    win::ClearFaults();
    EXPECT_EQ(ReadFile(archive), "earlier");
    for (const auto& name : FolderNames(userFolder))
        EXPECT_FALSE(name.starts_with("Villa.zorvia.")) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Unwritten,
    ::testing::Values(UnwrittenCase{"NotClosed", false, "small", true, false, false},
                      UnwrittenCase{"GivenUp", false, "small", true, true, true},
                      // Opens, but fails at the first read, when the entry has begun.
                      UnwrittenCase{"ReadErrorInEntry", false, "/proc/self/mem", false, false, true},
                      // A small entry fails when its sizes are written back into its header.
                      UnwrittenCase{"DiskFullInSmallEntry", true, "small", false, false, true},
                      UnwrittenCase{"DiskFullInLargeEntry", true, "large", false, false, true},
                      UnwrittenCase{"DiskFullAtClose", true, nullptr, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer's own part file is a file like any other the add-on writes: a folder that
// refuses it, or its rename, stops the archive and leaves the earlier one and no part.
struct PartFaultCase {
    const char* name;
    win::Fault fault;
    bool created; // the writer starts
    friend void PrintTo(const PartFaultCase& c, std::ostream* os) { *os << c.name; }
};

class PartFault : public Layout, public ::testing::WithParamInterface<PartFaultCase> {};

TEST_P(PartFault, LeavesTheEarlierArchiveAndNoPart) {
    std::ofstream(archive) << "earlier";
    win::InjectFaultPattern(GetParam().fault, archive.string() + ".*");
    auto zip = KVN::ZipWriter::Create(archive.u16string());
    ASSERT_EQ(zip != nullptr, GetParam().created);
    if (zip) {
        EXPECT_TRUE(zip->AddFile(u"a.txt", File("a.txt", "a").u16string()));
        EXPECT_FALSE(zip->Close());
    }
    win::ClearFaults();
    EXPECT_EQ(ReadFile(archive), "earlier");
    EXPECT_THAT(FolderNames(userFolder), ::testing::IsSubsetOf({"Villa.zorvia", "a.txt"}));
    EXPECT_TRUE(journal::Contains(
        "file", std::string(GetParam().fault == win::Fault::Rename ? "rename" : "open for write") +
                    " failed (injected) " + archive.string() + "."));
}

INSTANTIATE_TEST_SUITE_P(Faults, PartFault,
                         ::testing::Values(PartFaultCase{"Unwritable", win::Fault::OpenForWrite, false},
                                           PartFaultCase{"NotRenamed", win::Fault::Rename, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
