// Seeds a user's room-entry history as the program keeps it, for the window tests: the settings folder's
// local encryption (its seed in "local_key", made when the folder has none), one entry recorded through
// the history holder and written through the user's encrypted "roomEntry" store. The password comes on
// standard input (one line), never on the command line.
//
//   room_entry_seed SETTINGS_FOLDER USER_ID ROOM_ID ROOM_NAME < password
//
// Exits 0 once the file is written and reads back with the entry; 1 with a line on standard error else.

#include <LinuxLocalEncryption.h>
#include <RoomEntry.h>
#include <RoomEntryHistoryHolder.h>
#include <RoomEntryStore.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: room_entry_seed SETTINGS_FOLDER USER_ID ROOM_ID ROOM_NAME < password\n");
        return 1;
    }
    const std::filesystem::path settings = argv[1];
    VELTRANO::RoomEntry entry;
    entry.roomId = argv[3];
    entry.roomName = argv[4];
    std::getline(std::cin, entry.password);

    std::filesystem::create_directories(settings);
    if (!VELTRANO::installLocalEncryption(
            settings.string(), VELTRANO::SeedKeeping::settingsFolderOnly,
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); })) {
        std::fprintf(stderr, "room_entry_seed: no seed for the settings folder\n");
        return 1;
    }
    VELTRANO::RoomEntryHistoryHolder history(VELTRANO::RoomEntryHistoryHolder::Config{100});
    if (!history.recordEntry(entry)) {
        std::fprintf(stderr, "room_entry_seed: the entry was not recorded\n");
        return 1;
    }
    const auto store = std::make_shared<VELTRANO::RoomEntryStore>();
    store->initialize((settings / argv[2] / VELTRANO::RoomEntryStore::kFileName).string());
    store->setHistoryJson(history.getHistoryJson(false));
    if (!store->save()) {
        std::fprintf(stderr, "room_entry_seed: the store was not written\n");
        return 1;
    }
    // Read back through a fresh store, as the program will at sign-in.
    const auto check = std::make_shared<VELTRANO::RoomEntryStore>();
    check->initialize(store->path());
    VELTRANO::RoomEntryHistoryHolder read(VELTRANO::RoomEntryHistoryHolder::Config{100});
    if (!check->load() || !check->getHistoryJson()) {
        std::fprintf(stderr, "room_entry_seed: the written store does not read back\n");
        return 1;
    }
    read.load(*check->getHistoryJson());
    const auto found = read.getEntry(entry.roomId);
    if (!found || found->password != entry.password) {
        std::fprintf(stderr, "room_entry_seed: the entry does not read back\n");
        return 1;
    }
    return 0;
}
