/* A stand-in engine for a plug-in DLL under Wine: loads the DLL given by its path, finds its entry
 * point by the plain name "GetPluginInfo", hands it the startup record and asks for the dialogs,
 * answering the plug-in's commands the way the engine does (texts by a size query, then the
 * buffer). Prints the plug-in's ID and one line per command (a text's size query, not its fetch); exit status 0 when everything was
 * found. Every call crosses the library boundary in stdcall both ways. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tessaly/plugin.h"

/* A text answer: its size with the terminator when the buffer is 0, else the text copied in. */
static tessaly_param_t Answer(const char* text, tessaly_param_t buffer) {
  if (buffer == 0) return (tessaly_param_t)strlen(text) + 1;
  strcpy((char*)buffer, text);
  return 0;
}

static tessaly_param_t TESSALY_CALL SendCommand(uint32_t plugin, uint32_t command, tessaly_param_t param1,
                                                tessaly_param_t param2, uint32_t toAll) {
  (void)toAll;
  switch (command) {
    case CM_GETVARIABLE:
      if (param2 == 0) printf("get %s\n", (const char*)param1);
      return Answer("Demo", param2);
    case CM_GETPCPARAM: {
      const TessalyParamRequest* request = (const TessalyParamRequest*)param1;
      if (param2 == 0) printf("param %s/%s\n", request->group, request->name);
      return Answer("Docs", param2);
    }
    case CM_SETVARIABLE:
      printf("set %s=%s (plug-in %u)\n", (const char*)param1, (const char*)param2, plugin);
      return 0;
    case CM_SETFEATURESTATE:
      printf("feature %s %d\n", (const char*)param1, (int)param2);
      return 0;
    case CM_CALCEXPRESSION: {
      char* result = malloc(64);
      strcpy(result, "Installing Demo 2.5");
      return (tessaly_param_t)result;
    }
    case CM_FREEMEM:
      free((void*)param1);
      return 0;
    case CM_ADDLOGRECORD:
      printf("log [%s] %s\n", (const char*)param1, (const char*)param2);
      return 0;
    default:
      printf("command %u\n", command);
      return 0;
  }
}

static uint32_t TESSALY_CALL RegisterMessage(uint32_t plugin, const char* name) {
  (void)plugin;
  (void)name;
  return 0;
}

static tessaly_param_t TESSALY_CALL SendCommandByName(uint32_t plugin, const char* name, tessaly_param_t param1,
                                                      tessaly_param_t param2, uint32_t toAll) {
  (void)plugin;
  (void)name;
  (void)param1;
  (void)param2;
  (void)toAll;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: PluginProbe DLL\n");
    return 2;
  }
  const HMODULE library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 3;
  }
  TessalyGetPluginInfo entry = (TessalyGetPluginInfo)(void (*)(void))GetProcAddress(library, TESSALY_PLUGIN_ENTRY_NAME);
  if (entry == NULL) {
    fprintf(stderr, "the library exports no %s\n", TESSALY_PLUGIN_ENTRY_NAME);
    return 4;
  }
  static TessalyPluginInfo info;
  info.recordVersion = TESSALY_INFO_RECORD_VERSION;
  entry(&info);
  printf("id %s version %x\n", info.id, (unsigned)info.requiredEngineVersion);
  if (info.eventHandler == NULL) {
    fprintf(stderr, "the plug-in has no event handler\n");
    return 5;
  }
  static TessalyStartupInfo startup;
  startup.recordVersion = TESSALY_STARTUP_RECORD_VERSION;
  startup.engineVersion = TESSALY_ENGINE_VERSION;
  startup.pluginNumber = 7;
  startup.registerMessage = RegisterMessage;
  startup.sendCommand = SendCommand;
  startup.sendCommandByName = SendCommandByName;
  info.eventHandler(EV_SETSTARTUPINFO, "", (tessaly_param_t)&startup, 0);
  info.eventHandler(EV_SHOWDIALOGS, "", 0, 0);
  FreeLibrary(library);
  return 0;
}
