#pragma once

namespace VELTRANO {

/** Read side of the application flags kept between runs ("state.json"). */
class PersistenceStateStoreDataSource {
public:
    virtual ~PersistenceStateStoreDataSource() = default;

    virtual bool defaultShouldEditProfile() const = 0;
    virtual bool defaultShouldAlertAccountDeletion() const = 0;
    /** Whether the user is to be led to the profile editor. */
    virtual bool shouldEditProfile() const = 0;
    /** Whether the notice about the account's deletion is still to be shown. */
    virtual bool shouldAlertAccountDeletion() const = 0;

protected:
    PersistenceStateStoreDataSource() = default;
    PersistenceStateStoreDataSource(const PersistenceStateStoreDataSource&) = default;
    PersistenceStateStoreDataSource& operator=(const PersistenceStateStoreDataSource&) = default;
    PersistenceStateStoreDataSource(PersistenceStateStoreDataSource&&) = default;
    PersistenceStateStoreDataSource& operator=(PersistenceStateStoreDataSource&&) = default;
};

/** Write side of the application flags kept between runs; nothing reaches the file until `save`. */
class PersistenceStateStoreDelegate {
public:
    virtual ~PersistenceStateStoreDelegate() = default;

    virtual void setShouldEditProfile(bool flag) = 0;
    virtual void setShouldAlertAccountDeletion(bool flag) = 0;

protected:
    PersistenceStateStoreDelegate() = default;
    PersistenceStateStoreDelegate(const PersistenceStateStoreDelegate&) = default;
    PersistenceStateStoreDelegate& operator=(const PersistenceStateStoreDelegate&) = default;
    PersistenceStateStoreDelegate(PersistenceStateStoreDelegate&&) = default;
    PersistenceStateStoreDelegate& operator=(PersistenceStateStoreDelegate&&) = default;
};

/** Both sides of the application flags. */
class IPersistenceStateStore : public PersistenceStateStoreDataSource, public PersistenceStateStoreDelegate {
public:
    ~IPersistenceStateStore() override = default;

protected:
    IPersistenceStateStore() = default;
    IPersistenceStateStore(const IPersistenceStateStore&) = default;
    IPersistenceStateStore& operator=(const IPersistenceStateStore&) = default;
    IPersistenceStateStore(IPersistenceStateStore&&) = default;
    IPersistenceStateStore& operator=(IPersistenceStateStore&&) = default;
};

}  // namespace VELTRANO
