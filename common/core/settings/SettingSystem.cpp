/*
 * Keeps two maps of settings, pending and committed, and moves them to and from a JSON file that
 * may be encrypted as a whole. Edits land in the pending map, commit copies them across, and save
 * serializes the committed map, encrypts the text if required and replaces the file. load runs the
 * same path backwards, parsing into a separate map first so that bad input does not leave
 * half-read values behind. The maps share one recursive lock per store, while the installed
 * encryption is shared by the whole process under a lock of its own.
 */
#include "SettingSystem.h"

#include "PrivateFiles.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace VELTRANO {

namespace {

// Guards only the pointer below. It is taken briefly, also while a store's lock is held, and
// nothing here takes a store's lock while holding it, so the two cannot deadlock.
std::mutex g_encryption_lock;
std::shared_ptr<const SettingEncryption> g_encryption;

std::shared_ptr<const SettingEncryption> currentEncryption() {
    // Returns a shared copy, so a load or save already running keeps its encryption alive if
    // another thread installs a different one meanwhile.
    std::lock_guard<std::mutex> guard(g_encryption_lock);
    return g_encryption;
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

/** Doubles as RapidJSON writes them; NaN and the infinities as bare words (this RapidJSON's pretty
 *  writer cannot take the flag that does it). */
bool writeDouble(Writer& writer, double number) {
    // RapidJSON's Double fails for these values without its flag, which would make the whole
    // serialize fail. The numbers 3, 8 and 9 are the lengths of the words, and parse accepts them
    // through kParseNanAndInfFlag.
    if (std::isnan(number)) {
        return writer.RawValue("NaN", 3, rapidjson::kNumberType);
    }
    if (std::isinf(number)) {
        return number > 0 ? writer.RawValue("Infinity", 8, rapidjson::kNumberType)
                          : writer.RawValue("-Infinity", 9, rapidjson::kNumberType);
    }
    return writer.Double(number);
}

bool writeString(Writer& writer, const std::string& text) {
    return writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

/** Writes one "data" of any alternative. */
struct DataWriter {
    Writer& writer;
    // No value still needs a "data" member, because readStore rejects an element without one; an
    // empty object stands in for it.
    bool operator()(const std::monostate&) const { return writer.StartObject() && writer.EndObject(); }
    bool operator()(bool flag) const { return writer.Bool(flag); }
    bool operator()(int64_t number) const { return writer.Int64(number); }
    bool operator()(double number) const { return writeDouble(writer, number); }
    bool operator()(const std::string& text) const { return writeString(writer, text); }
    template <typename Item>
    bool operator()(const std::vector<Item>& list) const {
        bool is_ok = writer.StartArray();
        for (const Item& item : list) {
            // Each item goes back to the scalar overload of its type, so list items are written
            // exactly like single values. After a failure the remaining items are skipped.
            is_ok = is_ok && (*this)(item);
        }
        return is_ok && writer.EndArray();
    }
};

bool writeData(Writer& writer, const SettingValue& value) {
    return std::visit(DataWriter{writer}, value);
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    // The result points into the parsed document and is valid only as long as that document lives.
    // Null means the member is absent.
    auto found = object.FindMember(name);
    return found != object.MemberEnd() ? &found->value : nullptr;
}

/** Reads a JSON array whose items all pass `accepts` into a list of `read` results. */
template <typename Item, typename Accepts, typename Read>
bool readList(const rapidjson::Value& data, Accepts accepts, Read read, SettingValue& out) {
    // Filled apart from `out`, so one item of the wrong kind rejects the list and leaves `out`
    // untouched.
    std::vector<Item> list;
    for (const auto& item : data.GetArray()) {
        if (!accepts(item)) {
            return false;
        }
        list.push_back(read(item));
    }
    out = std::move(list);
    return true;
}

/** Reads one "data" of alternative `index`; false when its kind does not match. */
bool readData(const rapidjson::Value& data, int index, SettingValue& out) {
    auto readText = [](const rapidjson::Value& item) { return std::string(item.GetString()); };
    // The numbers are the alternative positions that serialize writes with value.index().
    // Reordering the alternatives of SettingValue would make existing files read as the wrong
    // kind.
    switch (index) {
        case 0:
            if (!data.IsObject() && !data.IsArray()) {
                return false;
            }
            out = std::monostate{};
            return true;
        case 1:
            if (!data.IsBool()) {
                return false;
            }
            out = data.GetBool();
            return true;
        case 2:
            // Only whole numbers within 64 bits pass: 5 is accepted, 5.0 is not.
            if (!data.IsInt64()) {
                return false;
            }
            out = static_cast<int64_t>(data.GetInt64());
            return true;
        case 3:
            // Looser than the integer case: a file with index 3 and data 3 is read as the double
            // 3.0.
            if (!data.IsNumber()) {
                return false;
            }
            out = data.GetDouble();
            return true;
        case 4:
            if (!data.IsString()) {
                return false;
            }
            out = readText(data);  // up to the first NUL
            return true;
        default:
            break;
    }
    // Indexes 5 to 8 are lists. This shared check comes first because readList calls GetArray,
    // which requires an array.
    if (!data.IsArray()) {
        return false;
    }
    switch (index) {
        case 5:
            return readList<bool>(
                data, [](const rapidjson::Value& item) { return item.IsBool(); },
                [](const rapidjson::Value& item) { return item.GetBool(); }, out);
        case 6:
            return readList<int64_t>(
                data, [](const rapidjson::Value& item) { return item.IsInt64(); },
                [](const rapidjson::Value& item) { return static_cast<int64_t>(item.GetInt64()); }, out);
        case 7:
            return readList<double>(
                data, [](const rapidjson::Value& item) { return item.IsNumber(); },
                [](const rapidjson::Value& item) { return item.GetDouble(); }, out);
        case 8:
            return readList<std::string>(
                data, [](const rapidjson::Value& item) { return item.IsString(); }, readText, out);
        default:
            return false;
    }
}

bool readStore(const rapidjson::Value& root, Settings& values) {
    if (!root.IsObject()) {
        return false;
    }
    const rapidjson::Value* store = member(root, "store");
    if (store == nullptr || !store->IsArray()) {
        return false;
    }
    // One malformed element fails the whole store. Elements before it are already in `values` by
    // then, so the caller has to empty the map on failure, as parse does.
    for (const auto& element : store->GetArray()) {
        if (!element.IsObject()) {
            return false;
        }
        const rapidjson::Value* key = member(element, "key");
        const rapidjson::Value* value = member(element, "value");
        if (key == nullptr || !key->IsString() || value == nullptr || !value->IsObject()) {
            return false;
        }
        const rapidjson::Value* index = member(*value, "index");
        const rapidjson::Value* data = member(*value, "data");
        // The order matters: the type is tested before GetInt, which RapidJSON allows only on an
        // integer, and the range check keeps the index within the alternatives 0 to 8.
        if (index == nullptr || !index->IsInt() || index->GetInt() < 0 || index->GetInt() > 8 ||
            data == nullptr) {
            return false;
        }
        SettingValue read;
        if (!readData(*data, index->GetInt(), read)) {
            return false;
        }
        values.insertLoaded(std::string(key->GetString()), read);
    }
    return true;
}

}  // namespace

SettingSystem::SettingSystem(std::string path, std::weak_ptr<SettingSystemDelegate> delegate, bool encrypted)
    : m_path(std::move(path)), m_encrypted(encrypted), m_delegate(std::move(delegate)) {}

void SettingSystem::setEncryption(std::shared_ptr<const SettingEncryption> encryption) {
    // Takes effect at the next load or save of every encrypted store, since each of them fetches
    // the pointer anew.
    std::lock_guard<std::mutex> guard(g_encryption_lock);
    g_encryption = std::move(encryption);
}

void SettingSystem::nominate(const std::string& key, const SettingValue& value) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nominated.setValue(key, value);
}

SettingValue SettingSystem::nominatedValue(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nominated.getValue(key);
}

SettingValue SettingSystem::currentValue(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_current.getValue(key);
}

bool SettingSystem::isDirty(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const bool in_current = m_current.hasKey(key);
    const bool in_nominated = m_nominated.hasKey(key);
    if (!in_current && !in_nominated) {
        return false;
    }
    // Presence is compared before values because getValue reports a missing key as none. A key
    // that is pending but not yet committed, or committed but erased from the pending map, is
    // dirty whatever its value.
    if (in_current != in_nominated) {
        return true;
    }
    return !(m_current.getValue(key) == m_nominated.getValue(key));
}

bool SettingSystem::isDirty() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_current != m_nominated;
}

void SettingSystem::commit() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_current = m_nominated;
}

void SettingSystem::rollback() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nominated = m_current;
}

void SettingSystem::discard(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Erased first, so that a key without a committed value ends up absent. With 5 committed and 7
    // pending the key returns to 5; with only 7 pending it disappears.
    m_nominated.deleteValue(key);
    if (m_current.hasKey(key)) {
        m_nominated.insertLoaded(key, m_current.getValue(key));
    }
}

void SettingSystem::clear() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Until a commit follows, save still writes the old values and rollback brings them back.
    m_nominated.clear();
}

std::vector<std::string> SettingSystem::currentKeys() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_current.keys();
}

std::vector<std::string> SettingSystem::nominatedKeys() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nominated.keys();
}

std::string SettingSystem::encryptionKey() const {
    // For /a/b/roomEntry the label is roomEntry. An encrypted file may thus move to another folder
    // and keep its label, but renaming it changes the label used to decrypt it. A path ending in a
    // slash has no file name, and load and save then refuse an encrypted store.
    return std::filesystem::path(m_path).filename().string();
}

void SettingSystem::sanitize() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Locking the weak pointer keeps the delegate alive during the call; a delegate already gone
    // is skipped and the values stay as loaded.
    if (auto delegate = m_delegate.lock()) {
        delegate->sanitize();
    }
}

std::string SettingSystem::serialize(const Settings& values) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent(' ', 4);
    // Every writer call is chained on is_ok, so the first failure stops all further output. A map
    // without entries still gives an object with an empty "store" list, which is why an empty text
    // can mean failure.
    bool is_ok = writer.StartObject() && writer.Key("store") && writer.StartArray();
    for (const auto& [key, value] : values.entries()) {
        is_ok = is_ok && writer.StartObject() && writer.Key("key") && writeString(writer, key);
        // A true flag, for instance, is written as index 1 with data true; the index tells
        // readData which kind to expect.
        is_ok = is_ok && writer.Key("value") && writer.StartObject() && writer.Key("index") &&
                writer.Int(static_cast<int>(value.index())) && writer.Key("data") &&
                writeData(writer, value) && writer.EndObject() && writer.EndObject();
    }
    is_ok = is_ok && writer.EndArray() && writer.EndObject();
    if (!is_ok) {
        return std::string();
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

SettingSystem::ParseResult SettingSystem::parse(const std::string& text, Settings& values) {
    values.clear();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseNanAndInfFlag>(text.data(), text.size());
    // An array passes here but fails in readStore: [] gives badStore, while 5 or an empty text
    // gives notJson. load treats the two differently, so the distinction has to stay.
    if (document.HasParseError() || !(document.IsObject() || document.IsArray())) {
        return ParseResult::notJson;
    }
    if (!readStore(document, values)) {
        values.clear();
        return ParseResult::badStore;
    }
    return ParseResult::ok;
}

bool SettingSystem::load() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string text;
    if (!PrivateFiles::readFile(m_path, text)) {
        return false;
    }
    if (m_encrypted) {
        const std::string label = encryptionKey();
        auto encryption = currentEncryption();
        if (label.empty() || encryption == nullptr) {
            return false;
        }
        // Removes the one line feed that save adds after encrypting, since it is not part of the
        // encrypted text. An unencrypted text can keep it, as JSON ignores trailing white space.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // A failed decryption gives an empty text, which parse reports as notJson, so both maps
        // stay as they were.
        text = encryption->decrypt(label, text);
    }
    Settings read;
    switch (parse(text, read)) {
        case ParseResult::notJson:
            return false;
        case ParseResult::badStore:
            // Unlike the notJson case, pending edits are dropped here and the committed values
            // take their place.
            m_nominated = m_current;
            return false;
        case ParseResult::ok:
            break;
    }
    // The pending map is filled before sanitize runs so that the delegate can repair it through
    // nominate, and it is copied afterwards so that the repairs are committed too. Copying earlier
    // would leave them pending and out of the next save.
    m_nominated = std::move(read);
    sanitize();
    m_current = m_nominated;
    return true;
}

bool SettingSystem::save() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Pending edits are not included; the owner has to commit them first.
    std::string text = serialize(m_current);
    if (text.empty()) {
        return false;
    }
    const std::filesystem::path path(m_path);
    const std::filesystem::path folder = path.parent_path();
    // A bare name such as settings.json has no parent path and is refused before anything is
    // created.
    if (folder.empty()) {
        return false;
    }
    if (!PrivateFiles::makeFolder(folder)) {
        return false;
    }
    if (m_encrypted) {
        const std::string label = encryptionKey();
        auto encryption = currentEncryption();
        if (label.empty() || encryption == nullptr) {
            return false;
        }
        text = encryption->encrypt(label, text);
        // Empty means that encryption failed. Going on would replace the good file with a lone
        // line feed.
        if (text.empty()) {
            return false;
        }
    }
    // Added after encryption, so it stays outside the encrypted text; load strips it again before
    // decrypting.
    text.push_back('\n');
    return PrivateFiles::replaceFile(path, text);
}

}  // namespace VELTRANO
