// Chat lines as another member sends them: the reader never throws or overflows its stack; a text it
// does not take as a payload comes back whole as the message with no sender; a payload it takes is
// written again and read back to the same line.
#include <ChatEdiMessage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VELTRANO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Chat chat{"left", "over", "from before", true};
    if (!ChatEdiMessage::decode(chat, text)) {
        if (!(chat == Chat{"", "", text, false})) {
            std::abort();
        }
        return 0;
    }
    const std::string written = ChatEdiMessage::encode(chat);
    Chat again;
    if (written.empty() || !ChatEdiMessage::decode(again, written) || !(again == chat)) {
        std::abort();
    }
    return 0;
}
