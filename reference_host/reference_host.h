// The reference host: every host function and service the plug-in uses,
// implemented over plain data (host_services.h), the loading of the plug-in
// module with its six exports (plugin_module.h), the bounded reading of input
// files (input_files.h) and the fixture site's manifest (site_manifest.h). The
// tests and tessaly-host drive the plug-in through it.
#ifndef TESSALY_REFERENCE_HOST_REFERENCE_HOST_H
#define TESSALY_REFERENCE_HOST_REFERENCE_HOST_H

#include "reference_host/host_services.h"
#include "reference_host/input_files.h"
#include "reference_host/plugin_module.h"
#include "reference_host/site_manifest.h"

#endif  // TESSALY_REFERENCE_HOST_REFERENCE_HOST_H
