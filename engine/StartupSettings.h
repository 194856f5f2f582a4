// The process-wide switches that the engine sets once at its start, before it reads a database,
// evaluates a condition or opens an INI file, and that stay on for the whole run.
//
// Every program that promises the engine's behaviour (the setup program, `tessaly eval`) applies
// them through this one function, so that a switch added for the engine reaches the tools too.
#pragma once

namespace tessaly {

// Runs of white space inside XML attribute values stay as written; conditions are evaluated; the
// INI cache keeps quotes around values.
void ApplyEngineStartupSettings();

}  // namespace tessaly
