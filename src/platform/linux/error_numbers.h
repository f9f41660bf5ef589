// The platform error numbers this side answers with, under names of its own: the numbers the
// platform gives for the same failures on Windows (docs/api.md lists them), so one failure
// gives one number on both builds. The numbers the core sets itself (8, 87, 122) are named in
// platform/seam.h. Tests that check these numbers include this header.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t NUMBER_INVALID_NAME = 123;
inline constexpr std::uint32_t NUMBER_TIMEOUT = 12002;
inline constexpr std::uint32_t NUMBER_INTERNAL_ERROR = 12004;
inline constexpr std::uint32_t NUMBER_INVALID_URL = 12005;
inline constexpr std::uint32_t NUMBER_UNRECOGNIZED_SCHEME = 12006;
inline constexpr std::uint32_t NUMBER_NAME_NOT_RESOLVED = 12007;
inline constexpr std::uint32_t NUMBER_LOGIN_FAILURE = 12015;
inline constexpr std::uint32_t NUMBER_CANNOT_CONNECT = 12029;
inline constexpr std::uint32_t NUMBER_CONNECTION_ERROR = 12030;
inline constexpr std::uint32_t NUMBER_CLIENT_AUTH_CERT_NEEDED = 12044;
inline constexpr std::uint32_t NUMBER_INVALID_SERVER_RESPONSE = 12152;
inline constexpr std::uint32_t NUMBER_SECURE_FAILURE = 12175;
inline constexpr std::uint32_t NUMBER_HEADER_SIZE_OVERFLOW = 12183;
