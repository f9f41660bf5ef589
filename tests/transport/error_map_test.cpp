// The one table from libcurl's results to the numbers the Windows build reports for the same
// failures: memory running out is 8 (ERROR_NOT_ENOUGH_MEMORY) from the easy and the multi
// interface alike, and a result the table does not know is an internal error.
#include <gtest/gtest.h>

#include "error_map.h"

namespace {

TEST(ErrorMap, GivesTheWindowsNumberForEachFailure) {
    const struct {
        CURLcode code;
        std::uint32_t number;
    } rows[] = {
        {CURLE_OUT_OF_MEMORY, 8},
        {CURLE_COULDNT_RESOLVE_HOST, 12007},
        {CURLE_COULDNT_CONNECT, 12029},
        {CURLE_PARTIAL_FILE, 12030},
        {CURLE_SSL_CONNECT_ERROR, 12175},
        {CURLE_BAD_CONTENT_ENCODING, 12152},
        {CURLE_FTP_WEIRD_PASV_REPLY, 12004},  // nothing of ours ends so: not in the table
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ErrorFromCurl(row.code), row.number) << curl_easy_strerror(row.code);
    }
}

}  // namespace
