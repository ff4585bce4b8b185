// Application addresses as the shell hands them to the core: every input is built as it comes, behind
// the scheme, and behind the scheme as Base64 (so that the join grammar is reached). Whatever comes in,
// the command exists, its kind agrees with its path, and the join command's fields stay in their bounds.
#include <Base64Codec.h>
#include <UriCommand.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace VELTRANO;

template <class Kind>
bool is(const UriCommand& command) {
    return dynamic_cast<const Kind*>(&command) != nullptr;
}

void check(const std::shared_ptr<UriCommand>& command) {
    if (!command) {
        std::abort();
    }
    const std::string path = command->getPath();
    // An AnyUriCommand never carries a command word, and each word has its own kind.
    if (is<AnyUriCommand>(*command) == UriCommandTypeUtility::contains(path)) {
        std::abort();
    }
    if (const auto* join = dynamic_cast<const JoinGroupCommand*>(command.get())) {
        const std::optional<int> mode = join->mode();
        if (mode && (*mode < 0 || *mode > 3)) {
            std::abort();
        }
        for (const std::optional<std::string>& text : {join->id(), join->groupName(), join->password()}) {
            if (text && text->size() > JoinGroupCommand::kMaxDecodedBytes) {
                std::abort();
            }
        }
    }
    if (const auto* login = dynamic_cast<const LoginCommand*>(command.get())) {
        (void)login->code();
        (void)login->state();
        (void)login->isNewUser();
    }
    // A pair map never holds a key or value with the separators it was split at.
    for (const UriCommand::Pairs* pairs : {&command->getQueries(), &command->getFragments()}) {
        for (const auto& [key, value] : *pairs) {
            if (key.find_first_of("&=") != std::string::npos ||
                value.find_first_of("&=") != std::string::npos) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    check(UriCommandBuilder::build(input));
    check(UriCommandBuilder::build("veltrano2:" + input));
    check(UriCommandBuilder::build("veltrano2:" + Base64Codec::encode(input)));
    (void)UriCommandBuilder::createKeyValuePair(input);
    return 0;
}
