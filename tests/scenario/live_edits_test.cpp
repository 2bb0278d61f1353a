// The command-line host's live edits on the demo model: each edit's pass re-sends exactly the
// moved element or the changed material.
#include "live_edits.h"
#include "scenario/live_session_fixture.h"

#include "hostsim/gltf_reader.h"

#include <map>

namespace {

// The demo glTF model, read from the source tree at run time.
const std::filesystem::path kModel =
    std::filesystem::path(ZORVIC_SOURCE_DIR) / "tests" / "fixtures" / "fzk-haus.glb";

// The calls of one kind among bridge journal lines, with their first quoted argument.
std::vector<std::string> Quoted(const std::vector<std::string>& lines, const std::string& call) {
    // Collects the text between the first two double quotes of each line that starts with the call
    // name and a space; e.g. AddMaterial "Brick" 1 yields Brick.
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (!line.starts_with(call + " "))
            continue;
        const size_t open = line.find('"');
        found.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
    }
    return found;
}

using LiveEdits = LiveSessionTest;

TEST_F(LiveEdits, EachEditResendsExactlyWhatItChanged) {
    LoadForSync("zorvic_29_en");
    hostsim::OpenProject(host, hostsim::ReadGltfProject(kModel));
    ObserveAllElements();
    // The start command 32509 must succeed before the edits run.
    ASSERT_EQ(host.ChooseMenuItem(32509), NoError);

    const std::string element = host.model->elements.front().guid.ToString();
    const std::string material = host.model->materials.front()->name.ToCStr();
    std::vector<std::string> labels;
    std::map<std::string, std::vector<std::string>> sent; // by label
    // mark counts the bridge lines already seen; each label callback takes the lines written since
    // the previous callback as that edit's pass, then moves mark to the end.
    size_t mark = journal::Texts("bridge").size();
    RunLiveEdits(host, [&](const std::string& label) {
        auto all = journal::Texts("bridge");
        labels.push_back(label);
        sent[label].assign(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        mark = all.size();
    });

    ASSERT_EQ(labels.size(), 4u);
    EXPECT_TRUE(labels[0].starts_with("move ")) << labels[0];
    EXPECT_EQ(labels[1], "move back");
    EXPECT_EQ(labels[2], "material " + material);
    EXPECT_EQ(labels[3], "material back");
    // Both moves re-send exactly the first element, begun and deleted once each by its guid, and
    // send no material.
    for (const std::string& label : {labels[0], labels[1]}) {
        EXPECT_EQ(Quoted(sent[label], "ZorviBeginNode"), std::vector<std::string>{element}) << label;
        EXPECT_EQ(Quoted(sent[label], "MaxDeleteNode"), std::vector<std::string>{element}) << label;
        EXPECT_TRUE(Quoted(sent[label], "AddMaterial").empty()) << label;
    }
    // Both material edits send exactly one AddMaterial whose quoted argument contains the
    // material's name, and begin no node.
    for (const std::string& label : {labels[2], labels[3]}) {
        ASSERT_EQ(Quoted(sent[label], "AddMaterial").size(), 1u) << label;
        EXPECT_NE(Quoted(sent[label], "AddMaterial")[0].find(material), std::string::npos) << label;
        EXPECT_TRUE(Quoted(sent[label], "ZorviBeginNode").empty()) << label;
    }
}

} // namespace
