#pragma once

#include <WebResponse.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace VELTRANO::promotion {

/** What a promotion download's caller receives: the error (kind 0 on success) and the record read. */
template <typename Record>
using RecordCallback = std::function<void(const WebResponse::Error&, std::unique_ptr<Record>)>;

/** Reads one web body as a record; none when the body is not JSON of the record's form. */
template <typename Record>
using RecordReader = std::function<std::unique_ptr<Record>(const std::string&)>;

/**
 * The answer handler every promotion access object gives the web client. It holds the access object
 * weakly and owns the callback: with the access object gone it answers false and calls nothing; a
 * failed response or a non-zero transport result reaches the callback as its error, without record; a
 * body `read` turns into a record reaches it with an empty error (true), any other body as an error of
 * kind 1 with an empty message (false, the body was not accepted). Web client's worker thread.
 */
template <typename Access, typename Record>
WebResultCallback recordHandler(std::weak_ptr<const Access> access, RecordReader<Record> read,
                                RecordCallback<Record> callback) {
    return [access = std::move(access), read = std::move(read),
            callback = std::move(callback)](const WebResponse& response) {
        if (access.expired()) {
            return false;
        }
        if (response.error.failed != 0 || response.result != 0) {
            callback(WebResponse::Error::from(response), nullptr);
            return false;
        }
        std::unique_ptr<Record> record = read(response.body);
        if (!record) {
            callback(WebResponse::Error{1, std::string()}, nullptr);
            return false;
        }
        callback(WebResponse::Error{}, std::move(record));
        return true;
    };
}

}  // namespace VELTRANO::promotion
