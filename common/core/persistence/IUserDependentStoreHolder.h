#pragma once

#include <memory>

namespace VELTRANO {

class RoomEntryStore;

/** Read side of the stores that belong to the signed-in user. Main thread. */
class UserDependentStoreHolderDataSource {
public:
    virtual ~UserDependentStoreHolderDataSource() = default;

    /** The user's room-entry store: always the same object, bound or not. */
    virtual std::shared_ptr<RoomEntryStore> getRoomEntryStore() const = 0;

protected:
    UserDependentStoreHolderDataSource() = default;
    UserDependentStoreHolderDataSource(const UserDependentStoreHolderDataSource&) = default;
    UserDependentStoreHolderDataSource& operator=(const UserDependentStoreHolderDataSource&) = default;
    UserDependentStoreHolderDataSource(UserDependentStoreHolderDataSource&&) = default;
    UserDependentStoreHolderDataSource& operator=(UserDependentStoreHolderDataSource&&) = default;
};

/** Write side of the per-user stores: it declares no operation; callers only read through the data source. */
class UserDependentStoreHolderDelegate {
public:
    virtual ~UserDependentStoreHolderDelegate() = default;

protected:
    UserDependentStoreHolderDelegate() = default;
    UserDependentStoreHolderDelegate(const UserDependentStoreHolderDelegate&) = default;
    UserDependentStoreHolderDelegate& operator=(const UserDependentStoreHolderDelegate&) = default;
    UserDependentStoreHolderDelegate(UserDependentStoreHolderDelegate&&) = default;
    UserDependentStoreHolderDelegate& operator=(UserDependentStoreHolderDelegate&&) = default;
};

/** Both sides of the per-user stores. */
class IUserDependentStoreHolder : public UserDependentStoreHolderDataSource,
                                  public UserDependentStoreHolderDelegate {
public:
    ~IUserDependentStoreHolder() override = default;

protected:
    IUserDependentStoreHolder() = default;
    IUserDependentStoreHolder(const IUserDependentStoreHolder&) = default;
    IUserDependentStoreHolder& operator=(const IUserDependentStoreHolder&) = default;
    IUserDependentStoreHolder(IUserDependentStoreHolder&&) = default;
    IUserDependentStoreHolder& operator=(IUserDependentStoreHolder&&) = default;
};

}  // namespace VELTRANO
