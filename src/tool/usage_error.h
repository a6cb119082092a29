#pragma once

// Thrown by any kalvuna-tool command on wrong usage; main answers it with the
// usage text and exit status 2.
struct TUsageError {};
