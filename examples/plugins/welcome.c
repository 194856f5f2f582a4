/* welcome.dll: a plug-in that steers the installation from its dialog phase, written against the
 * public header alone. Build it with
 *
 *     cc -shared -fPIC -std=c11 -I include examples/plugins/welcome.c -o welcome.dll
 *
 * or, for Windows, with its entry point exported by its plain name:
 *
 *     i686-w64-mingw32-gcc -shared -std=c11 -I include examples/plugins/welcome.c -Wl,--kill-at -o welcome.dll
 *
 * and name it in the project:
 *
 *     <plugin id="Welcome"><config><paramgroup name="Welcome">
 *       <param name="Feature" value="Docs"/></paramgroup></config></plugin>
 *
 * When the engine asks for the dialogs it greets the application by name, chooses the feature its
 * configuration names, works out a text with an expression, and notes itself in the uninstall log.
 */
#include <stdlib.h>
#include <string.h>

#include "tessaly/plugin.h"

static TessalyStartupInfo engine;

static tessaly_param_t Send(uint32_t command, const void* param1, const void* param2) {
  return engine.sendCommand(engine.pluginNumber, command, (tessaly_param_t)param1,
                            (tessaly_param_t)param2, 0);
}

/* A text answer: the size first, then the text. The caller frees it. */
static char* Ask(uint32_t command, const void* param1) {
  tessaly_param_t size = Send(command, param1, NULL);
  char* text = (char*)calloc(1, size > 0 ? (size_t)size : 1);
  if (text != NULL && size > 0) Send(command, param1, text);
  return text;
}

static void ShowDialogs(void) {
  TessalyParamRequest feature = {"Welcome", "Feature", ""};
  char* appName = Ask(CM_GETVARIABLE, "AppName");
  char* featureId = Ask(CM_GETPCPARAM, &feature);
  char* summary;

  Send(CM_SETVARIABLE, "WelcomedApp", appName);
  if (featureId[0] != '\0') Send(CM_SETFEATURESTATE, featureId, (const void*)1);

  summary = (char*)Send(CM_CALCEXPRESSION, "'Installing ' & '%AppName%' & ' ' & %Version%", NULL);
  Send(CM_SETVARIABLE, "WelcomeSummary", summary);
  Send(CM_FREEMEM, summary, NULL);

  Send(CM_ADDLOGRECORD, "Welcome", "ShownFor=%AppName%");
  free(featureId);
  free(appName);
}

static tessaly_param_t TESSALY_CALL OnEvent(uint32_t message, const char* name,
                                            tessaly_param_t param1, tessaly_param_t param2) {
  (void)name;
  (void)param2;
  switch (message) {
    case EV_SETSTARTUPINFO:
      memcpy(&engine, (const void*)param1, sizeof engine);
      break;
    case EV_SHOWDIALOGS:
      if (param1 == 0) ShowDialogs();
      break;
    default:
      break;
  }
  return 0; /* go on */
}

TESSALY_PLUGIN_ENTRY(info) {
  strcpy(info->id, "Welcome");
  info->requiredEngineVersion = TESSALY_ENGINE_VERSION;
  info->eventHandler = &OnEvent;
}
