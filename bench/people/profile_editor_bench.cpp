// The profile page's keystrokes and saves as the core handles them: one validation per keystroke of each
// field (the address at its 512-byte limit, its pattern compiled once by the editor), and the build of a
// profile upload from the page's JSON up to the record the web client sends. No main queue is installed,
// so the announcements cost their attempt only.

#include <JsonSerializer.h>
#include <ProfileEditor.h>
#include <ProfileParameter.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace VELTRANO;

/** Takes each upload and writes the record as the request's JSON; never answers. */
class WritingAccess final : public ProfileEditorAccessDelegate {
public:
    bool uploadProfile(const ProfileParameter& parameter, WebResultCallback /*callback*/) override {
        written = JsonSerializer::serialize(parameter);
        return true;
    }
    bool uploadPart(const PartParameter& parameter, WebResultCallback /*callback*/) override {
        written = parameter.jsonString();
        return true;
    }
    bool linkTwitter(WebResultCallback /*callback*/) override { return true; }
    bool unlinkTwitter(WebResultCallback /*callback*/) override { return true; }
    bool deleteProfile(WebResultCallback /*callback*/) override { return true; }
    std::string written;
};

class NoNavigator final : public ProfileEditorDependency {
public:
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return nullptr; }
};

struct Editor {
    std::shared_ptr<WritingAccess> access = std::make_shared<WritingAccess>();
    std::shared_ptr<NoNavigator> dependency = std::make_shared<NoNavigator>();
    std::shared_ptr<ProfileEditor> editor = std::make_shared<ProfileEditor>(dependency, access, nullptr);
};

template <void (ProfileEditor::*validate)(const std::string&)>
void BM_Keystroke(benchmark::State& state) {
    Editor made;
    const std::string text =
        "https://www.facebook.com/" + std::string(static_cast<std::size_t>(state.range(0)) - 25, 'a');
    (made.editor.get()->*validate)(text);  // the address pattern is compiled at the first address
    for (auto _ : state) {
        (made.editor.get()->*validate)(text);
    }
}
BENCHMARK_TEMPLATE(BM_Keystroke, &ProfileEditor::validateNickname)->Arg(63)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Keystroke, &ProfileEditor::validateIntroduction)
    ->Arg(8192)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Keystroke, &ProfileEditor::validateTwitterName)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Keystroke, &ProfileEditor::validateInstagramName)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Keystroke, &ProfileEditor::validateFacebookUri)
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);

void BM_KeystrokePart(benchmark::State& state) {
    Editor made;
    for (auto _ : state) {
        made.editor->validatePart("custom", "Theremin");
    }
}
BENCHMARK(BM_KeystrokePart)->Unit(benchmark::kMicrosecond);

void BM_ProfileUploadBuild(benchmark::State& state) {
    Editor made;
    const std::string page =
        R"({"nickname":"Lark Two","introduction":")" + std::string(2000, 'i') +
        R"(","visibility":"open","isBeginner":false,"isEnabledAutoTweet":true,)"
        R"("avatar":{"type":"preset","preset":{"shapeKey":"star","colorCode":"red"}},)"
        R"("socialLinks":{"twitter":"lark","instagram":"lark.ig","facebook":"https://facebook.com/lark"},)"
        R"("favoriteProducts":["keys-88","bass-4"],"favoriteGenres":["jazz","rock","polka"]})";
    for (auto _ : state) {
        made.editor->uploadProfile(page);
        benchmark::DoNotOptimize(made.access->written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ProfileUploadBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
