#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

struct RoomParameter;
struct RoomProperty;

/** The room editor (the own room's settings) as the composition root builds and ends it. Main thread. */
class IRoomEditor {
public:
    virtual ~IRoomEditor() = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    IRoomEditor() = default;
    IRoomEditor(const IRoomEditor&) = default;
    IRoomEditor& operator=(const IRoomEditor&) = default;
    IRoomEditor(IRoomEditor&&) = default;
    IRoomEditor& operator=(IRoomEditor&&) = default;
};

/** What the pages, the reception and the studio read of the user's own rooms. */
class RoomEditorDataSource {
public:
    virtual ~RoomEditorDataSource() = default;

    /** {"properties": [...]} of the own rooms; "" before the first decoded download. Any thread. */
    virtual std::string getCatalogJsonString() const = 0;
    /** The three drafts (name, description, password) as a room parameter; "" without preferences. */
    virtual std::string getDraftJsonString() const = 0;
    /** 1 while the own rooms are being downloaded, else 0. */
    virtual std::int32_t getCatalogStatus() const = 0;
    virtual bool hasRoom(const std::string& room_id) const = 0;
    virtual std::unique_ptr<RoomProperty> getProperty(const std::string& room_id) const = 0;
    /** The shareable link of an own room; "" for any other id. */
    virtual std::string getLink(const std::string& room_id) const = 0;
    virtual std::int32_t getNameValidation() const = 0;
    virtual std::int32_t getDescriptionValidation() const = 0;
    virtual std::int32_t getPasswordValidation() const = 0;
    virtual std::int32_t getOriginalTagValidation() const = 0;
    virtual std::int32_t getDurationValidation() const = 0;
    /** Every validation passed and nothing is being sent. */
    virtual bool canCommit() const = 0;

protected:
    RoomEditorDataSource() = default;
    RoomEditorDataSource(const RoomEditorDataSource&) = default;
    RoomEditorDataSource& operator=(const RoomEditorDataSource&) = default;
    RoomEditorDataSource(RoomEditorDataSource&&) = default;
    RoomEditorDataSource& operator=(RoomEditorDataSource&&) = default;
};

/** The actions the pages press on the user's own rooms. Main thread. */
class RoomEditorDelegate {
public:
    virtual ~RoomEditorDelegate() = default;

    /** Validates the empty form (name, description, password, original tag) and the default duration. */
    virtual void clearContext() = 0;
    virtual void validateName(const std::string& text) = 0;
    virtual void validateDescription(const std::string& text) = 0;
    virtual void validatePassword(const std::string& text) = 0;
    virtual void validateOriginalTag(const std::string& text) = 0;
    virtual void validateDuration(std::int64_t seconds) = 0;
    /** Reads page JSON and creates (empty id) or changes the room; false only when the text is not JSON. */
    virtual bool commit(const std::string& json, const std::string& room_id) = 0;
    virtual bool commit(const RoomParameter& parameter, const std::string& room_id) = 0;
    virtual bool remove(const std::string& room_id) = 0;
    virtual void reloadCatalog() = 0;

protected:
    RoomEditorDelegate() = default;
    RoomEditorDelegate(const RoomEditorDelegate&) = default;
    RoomEditorDelegate& operator=(const RoomEditorDelegate&) = default;
    RoomEditorDelegate(RoomEditorDelegate&&) = default;
    RoomEditorDelegate& operator=(RoomEditorDelegate&&) = default;
};

/** How the room editor's service finds the editor through the core's dependency interface. */
class RoomEditorContextDataSource {
public:
    virtual ~RoomEditorContextDataSource() = default;

    virtual std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const = 0;
    virtual std::shared_ptr<RoomEditorDelegate> roomEditorDelegate() const = 0;

protected:
    RoomEditorContextDataSource() = default;
    RoomEditorContextDataSource(const RoomEditorContextDataSource&) = default;
    RoomEditorContextDataSource& operator=(const RoomEditorContextDataSource&) = default;
    RoomEditorContextDataSource(RoomEditorContextDataSource&&) = default;
    RoomEditorContextDataSource& operator=(RoomEditorContextDataSource&&) = default;
};

}  // namespace VELTRANO
