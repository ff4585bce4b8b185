#pragma once
// Publishes version lists on the local web services' "api" listener for the update-check tests. The
// lists are signed by the stand-in (Python's hashlib and base64) with the test secret, never by the code
// under test.

#include <WebApiServiceFixture.h>

#include <picojson.h>

#include <string>
#include <utility>
#include <vector>

namespace veltrano_test {

/** The secret the stand-in signs with and the deployment file hands the checker. */
inline constexpr const char* kUpdateTestSecret = "update-test-secret-7f3a";
inline constexpr const char* kUpdateTestDownload = "https://downloads.test/veltrano/linux/";

/** What the stand-in publishes for one identity provider and platform. */
struct PublishedList {
    std::string platform = "linux";
    std::string download_uri = kUpdateTestDownload;
    std::vector<std::pair<std::string, bool>> versions;
    std::string hash_download_uri;  ///< sign over this address instead when not empty
    std::string hash_platform;      ///< sign over this platform instead when not empty
    bool forced_as_string = false;
    std::string secret = kUpdateTestSecret;
};

class UpdateListStandin {
public:
    static std::string baseUri() { return WebApiService::shared().base() + "/system/config/"; }

    /** Publishes a signed list; returns the body the stand-in serves. */
    static std::string publish(const std::string& idp, const PublishedList& list, int status = 200,
                               double delay_s = 0) {
        picojson::array versions;
        for (const auto& [number, forced] : list.versions) {
            versions.emplace_back(picojson::array{picojson::value(number), picojson::value(forced)});
        }
        picojson::object spec{{"secret", picojson::value(list.secret)},
                              {"platform", picojson::value(list.platform)},
                              {"download_uri", picojson::value(list.download_uri)},
                              {"versions", picojson::value(versions)}};
        if (!list.hash_download_uri.empty()) {
            spec["hash_download_uri"] = picojson::value(list.hash_download_uri);
        }
        if (!list.hash_platform.empty()) {
            spec["hash_platform"] = picojson::value(list.hash_platform);
        }
        if (list.forced_as_string) {
            spec["forced_as"] = picojson::value("string");
        }
        return set(idp, "list", picojson::value(spec), status, delay_s);
    }

    /** Serves `body` as it is. */
    static void publishRaw(const std::string& idp, const std::string& body, int status = 200,
                           double delay_s = 0) {
        set(idp, "body", picojson::value(body), status, delay_s);
    }

    /** No list for the pair: the stand-in answers 404. */
    static void remove(const std::string& idp) {
        picojson::object request{{"idp", picojson::value(idp)},
                                 {"platform", picojson::value("linux")},
                                 {"remove", picojson::value(true)}};
        WebApiService::shared().process().control("update", picojson::value(request).serialize());
    }

    /** The deployment file: the test CA's trust and the update secret. */
    static void deploy(const std::string& extra_members = "") {
        WebApiService::shared().deploy("\"update_check_hash_secret\":\"" + std::string(kUpdateTestSecret) +
                                       "\"" + (extra_members.empty() ? "" : "," + extra_members));
    }

private:
    static std::string set(const std::string& idp, const char* kind, const picojson::value& content,
                           int status, double delay_s) {
        picojson::object request{{"idp", picojson::value(idp)},
                                 {"platform", picojson::value("linux")},
                                 {kind, content},
                                 {"status", picojson::value(static_cast<double>(status))},
                                 {"delay_s", picojson::value(delay_s)}};
        const std::string reply =
            WebApiService::shared().process().control("update", picojson::value(request).serialize());
        picojson::value parsed;
        picojson::parse(parsed, reply);
        return parsed.is<picojson::object>() && parsed.get("body").is<std::string>()
                   ? parsed.get("body").get<std::string>()
                   : std::string();
    }
};

}  // namespace veltrano_test
