// The results server's URL: where it comes from, and how it is shown.
#pragma once

#include <string>

namespace Tollmark::Varnock::Runtime
{

// The results server named by `option` (--db-server), else by
// VARNOCK_RESULTS_SERVER; empty when neither names one.
std::string ResultsServerUrl(const std::string& option);

// The URL as it may be shown: a password in it (user:PASSWORD@ or
// password=PASSWORD) becomes ***. Credentials belong in a .pgpass or service
// file; this keeps one given in the URL out of every line and file.
std::string MaskedUrl(const std::string& url);

} // namespace Tollmark::Varnock::Runtime
