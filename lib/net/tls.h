// The TLS client settings every https connection of the program uses, for
// HTTPS sessions made outside the connection table (the downloads): the
// server's certificate must chain to a trusted authority
// (Net_SetTrustedCertificates) and name the host, TLS 1.2 or newer.
#pragma once
#include <Poco/Net/Context.h>

namespace DaDor {

Poco::Net::Context::Ptr Net_TlsClientContext();

}  // namespace DaDor
