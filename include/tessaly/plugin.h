/* Tessaly plug-in contract: what a plug-in library and the engine exchange.
 *
 * Plain C (C11 or later), usable from C and C++. A plug-in includes this header alone; see
 * docs/plugins.md for a complete minimal plug-in.
 *
 * A plug-in is a shared library whose file name ends in ".dll" (a host shared object on Linux). It
 * exports one function, GetPluginInfo, which fills a TessalyPluginInfo: the plug-in's ID (the
 * project names its plug-ins by ID), the engine version it needs, and its event handler. From then
 * on the engine calls the event handler with numbered events (EV_...), and the plug-in steers the
 * engine through the three services whose addresses arrive with EV_SETSTARTUPINFO: it sends
 * commands (CM_...) and messages of its own.
 *
 * Every call, in both directions, happens on the engine's main thread, unless the plug-in calls a
 * service from a thread of its own.
 *
 * Parameters and results are tessaly_param_t (intptr_t): a number, or the address of a text, a
 * buffer or a record passed as a number. Texts are zero-terminated 8-bit ANSI texts.
 *
 * Buffers: a command that returns data in a buffer answers, when the buffer is 0, the number of
 * bytes it needs (the terminating zero included); with a buffer, it copies the data and answers 0.
 * When there is nothing to return (an unknown object, an empty text, an unknown plug-in number) it
 * answers 0 and leaves the buffer untouched. So: ask for the size, allocate, ask again.
 *
 *     tessaly_param_t size = send(me, CM_GETVARIABLE, (tessaly_param_t)"AppName", 0, 0);
 *     if (size > 0) {
 *       char* value = malloc(size);
 *       send(me, CM_GETVARIABLE, (tessaly_param_t)"AppName", (tessaly_param_t)value, 0);
 *       ...
 *     }
 *
 * Records returned in a buffer hold their texts in the same buffer, behind the record; their text
 * fields point there, so the whole buffer is one block. Booleans in records are -1 (true) or 0.
 *
 * Record layouts, one rule for every record: the fields in the order given, each right after the
 * one before, without padding; address fields (texts, buffers, functions) are pointer-sized, so 4
 * bytes on a 32-bit build and 8 on a 64-bit one, and every other field keeps its size. The offsets
 * beside the fields are the 32-bit ones; both the 32-bit and the 64-bit offsets of every field are
 * checked below when this header is compiled. Read a record through the type of this header (or
 * copy it into one): its fields may lie at addresses that are not multiples of their size.
 */
#ifndef TESSALY_PLUGIN_H
#define TESSALY_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

/* ----------------------------------------------------------------------------------------------
 * Calling convention, parameter types, layout checks
 *
 * TESSALY_CALL: stdcall on 32-bit x86 (the callee removes the arguments), the platform's own
 * convention elsewhere. Every function that crosses the boundary uses it.
 */
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define TESSALY_CALL __stdcall
#else
#define TESSALY_CALL __attribute__((stdcall))
#endif
#else
#define TESSALY_CALL
#endif

/* Exports a function from the plug-in library. */
#if defined(_WIN32)
#define TESSALY_EXPORT __declspec(dllexport)
#else
#define TESSALY_EXPORT __attribute__((visibility("default")))
#endif
#if defined(__cplusplus)
#define TESSALY_EXTERN_C extern "C"
#else
#define TESSALY_EXTERN_C
#endif

/* A pointer-sized address field (32 bits on a 32-bit build). */
typedef uintptr_t tessaly_address_t;
/* An event or command parameter or result: a number, or an address passed as a number. */
typedef intptr_t tessaly_param_t;

/* Layout checks: describe a record field by field with TESSALY_ABI_FIRST_FIELD and
 * TESSALY_ABI_FIELD_AFTER, and its size with TESSALY_ABI_SIZE. On a 32-bit build they assert the
 * exact offsets and size; on every build they assert that each field follows the one before it
 * without overlapping, so a field moved or resized is caught on 64-bit builds too. Records with
 * fields at unaligned offsets are declared between TESSALY_ABI_PACK_BEGIN and TESSALY_ABI_PACK_END.
 *
 * The records of this header are checked more strictly, with TESSALY_ABI_FIELD_NEXT and
 * TESSALY_ABI_SIZES: every field starts where the one before it ends, at the offset given for the
 * build's address size (32 or 64 bits), and the record ends with its last field.
 */
#if defined(__cplusplus)
#define TESSALY_ABI_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define TESSALY_ABI_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define TESSALY_ABI_IS_32BIT (sizeof(void*) == 4)
#define TESSALY_ABI_FIELD_SIZE(type, field) sizeof(((type*)0)->field)

/* The record's first field: at offset 0 on every build. */
#define TESSALY_ABI_FIRST_FIELD(type, field) \
  TESSALY_ABI_STATIC_ASSERT(offsetof(type, field) == 0, #type "." #field " must come first")

/* `field` follows `previous`; on a 32-bit build it lies exactly at `offset32`. */
#define TESSALY_ABI_FIELD_AFTER(type, previous, field, offset32)                                  \
  TESSALY_ABI_STATIC_ASSERT(                                                                     \
      offsetof(type, previous) + TESSALY_ABI_FIELD_SIZE(type, previous) <= offsetof(type, field), \
      #type "." #field " must follow " #previous);                                               \
  TESSALY_ABI_STATIC_ASSERT(!TESSALY_ABI_IS_32BIT || offsetof(type, field) == (offset32),         \
                            #type "." #field " must lie at offset " #offset32 " on 32-bit builds")

/* `field` starts where `previous` ends, at `offset32` on a 32-bit build and at `offset64` on a
 * 64-bit one. */
#define TESSALY_ABI_OFFSET_FOR_BUILD(offset32, offset64) (TESSALY_ABI_IS_32BIT ? (offset32) : (offset64))
#define TESSALY_ABI_FIELD_NEXT(type, previous, field, offset32, offset64)                         \
  TESSALY_ABI_STATIC_ASSERT(                                                                     \
      offsetof(type, previous) + TESSALY_ABI_FIELD_SIZE(type, previous) == offsetof(type, field), \
      #type "." #field " must follow " #previous " without padding");                           \
  TESSALY_ABI_STATIC_ASSERT(offsetof(type, field) == TESSALY_ABI_OFFSET_FOR_BUILD(offset32, offset64), \
                            #type "." #field " must lie at offset " #offset32 " (32-bit builds) or " \
                            #offset64 " (64-bit builds)")

/* The record's size, `size32` bytes on a 32-bit build and `size64` on a 64-bit one. */
#define TESSALY_ABI_SIZES(type, size32, size64)                                       \
  TESSALY_ABI_STATIC_ASSERT(sizeof(type) == TESSALY_ABI_OFFSET_FOR_BUILD(size32, size64), \
                            #type " must have " #size32 " bytes (32-bit builds) or " #size64  \
                            " bytes (64-bit builds)")

/* The record's whole size on a 32-bit build. */
#define TESSALY_ABI_SIZE(type, size32)                                         \
  TESSALY_ABI_STATIC_ASSERT(!TESSALY_ABI_IS_32BIT || sizeof(type) == (size32), \
                            #type " must have " #size32 " bytes on 32-bit builds")

/* Records without padding: every field at the offset the previous one ends. */
#define TESSALY_ABI_PACK_BEGIN _Pragma("pack(push, 1)")
#define TESSALY_ABI_PACK_END _Pragma("pack(pop)")

/* ----------------------------------------------------------------------------------------------
 * Versions
 */
#define TESSALY_INFO_RECORD_VERSION 0x00010000 /* TessalyPluginInfo.recordVersion */
#define TESSALY_STARTUP_RECORD_VERSION 0x00010000
/* The engine's version. A plug-in that needs a newer one is not loaded. */
#define TESSALY_ENGINE_VERSION 0x00030300

/* ----------------------------------------------------------------------------------------------
 * Events the engine sends to plug-ins: the message number, then what param1 and param2 carry and
 * what the answer means. "First" events go to the plug-ins in load order until one answers
 * non-zero; "all" events go to every plug-in.
 */
#define EV_SETSTARTUPINFO 1 /* TessalyStartupInfo*, 0; to the new plug-in alone. Keep the services. */
#define EV_LOAD 2 /* 0, 0; to the new plug-in alone. Non-zero: decline (unloaded, no EV_UNLOAD). */
#define EV_UNLOAD 3 /* 0, 0; to each plug-in alone before its library is freed. */
#define EV_START 4 /* 0, 0; all, once the main package's plug-ins are loaded. */
#define EV_FINISH 5 /* 1 when the installation succeeded, else 0; all, at the end. */
#define EV_SHOWDIALOGS 6 /* 0 before the installation, 1 after; first. Non-zero: cancel (before)
                            or roll back (after). */
#define EV_LANGUAGECHANGED 7 /* language code (text), 0; all, and to each new plug-in alone. */
#define EV_BEFOREINSTALL 8 /* 0, 0; first. Non-zero: the installation does not start. */
#define EV_AFTERINSTALL 9 /* 0, 0; all, after a successful installation run. */
#define EV_BEFOREPROCESSITEMS 10 /* item kind << 16, 0; first. Non-zero: the group is skipped. */
#define EV_AFTERPROCESSITEMS 11 /* item kind << 16, 0; all. */
#define EV_BEFOREPROCESSITEM 12 /* item kind << 16, item record; first. Non-zero: skipped. */
#define EV_AFTERPROCESSITEM 13 /* item kind << 16, item record; all. */
#define EV_PROCESSITEM 14 /* item kind << 16 | 1 when skipped, item record; all. */
#define EV_FILEINSTALLPROGRESS 15 /* per cent of the file, per cent of all files; all. */
#define EV_FEATURESTATECHANGED 16 /* feature ID (text), its new state (0, 1, 2); all. */
#define EV_INSTALLTYPECHANGED 17 /* install type ID (text), 0; all. */
#define EV_VERSIONCONFLICT 18 /* target file name (text), 0; first. Answer one of
                                 TESSALY_CONFLICT_... */
#define EV_GETPACKAGE 19 /* package file name (text), 260-byte buffer with the folder searched;
                            first. Non-zero: another folder was written into the buffer; 0 aborts. */
#define EV_CHECKLAUNCHCONDITIONS 20 /* 0, 0; first. Non-zero: the launch conditions fail. */
#define EV_CALCFUNCTION 21 /* TessalyCalcRecord*, 0; to the plug-in that registered the function.
                              Answer a text allocated with CM_ALLOCMEM, or 0 for the empty text. */
#define EV_QUERYREBOOT 22 /* 0, 0; first, when a restart is due. The plug-in may change the
                             variable "Reboot". */

/* Answers to EV_VERSIONCONFLICT. */
#define TESSALY_CONFLICT_KEEP 1
#define TESSALY_CONFLICT_OVERWRITE 2
#define TESSALY_CONFLICT_KEEP_ALL 3
#define TESSALY_CONFLICT_OVERWRITE_ALL 4

/* Feature states (EV_FEATURESTATECHANGED, CM_GETFEATURESTATE). */
#define TESSALY_FEATURE_UNSELECTED 0
#define TESSALY_FEATURE_SELECTED 1
#define TESSALY_FEATURE_PARTIAL 2 /* selected, with some of its sub-features unselected */

/* ----------------------------------------------------------------------------------------------
 * Commands plug-ins send to the engine with SendCommand: param1, param2, and the answer.
 * "Size query" means the buffer convention described at the top.
 */
#define CM_ABORTINSTALL 256 /* -, -; the installation stops at its next step. 0 */
#define CM_SUSPENDINSTALL 257 /* -, -; the file extraction pauses at its next safe point. 0 */
#define CM_RESUMEINSTALL 258 /* -, -; it goes on. 0 */
#define CM_PARSETEXT 259 /* text, buffer; the text with its %variables% expanded. Size query */
#define CM_GETLANGUAGE 260 /* code or 0 for the first, buffer; TessalyLanguageRecord. Size query */
#define CM_SETLANGUAGE 261 /* code, -; the language becomes current (EV_LANGUAGECHANGED). 0 */
#define CM_GETVARIABLE 262 /* name, buffer; the variable's value. Size query */
#define CM_SETVARIABLE 263 /* name, value text; 0 */
#define CM_GETFEATURE 264 /* ID or 0 for the first, buffer; TessalyFeatureRecord. Size query */
#define CM_GETFEATURESTATE 265 /* ID, -; TESSALY_FEATURE_... (0 for an unknown feature) */
#define CM_SETFEATURESTATE 266 /* ID, 1 to select / other to deselect; 0, or -1 when refused */
#define CM_GETINSTALLTYPE 267 /* ID or 0 for the first, buffer; TessalyInstallTypeRecord. Size q. */
#define CM_SETINSTALLTYPE 268 /* ID, -; 0, or -1 when refused */
#define CM_SETPASSWORD 269 /* password, -; 0 when it is right (and kept), 1 otherwise */
#define CM_GETPCPARAM 270 /* TessalyParamRequest*, buffer; a configuration value. Size query */
#define CM_GETPCGROUPNAMES 271 /* buffer, -; the group names, "\r\n" between. Size query */
#define CM_GETPCPARAMNAMES 272 /* group, buffer; its parameter names, "\r\n" between. Size query */
#define CM_GETPCCUSTOMCONFIG 273 /* buffer, -; the plug-in's custom configuration as XML. Size q. */
#define CM_CALCEXPRESSION 274 /* expression, -; its result as a text block: free it with
                                 CM_FREEMEM */
#define CM_CALCBOOLEXPRESSION 275 /* expression, -; 1 when it gives "1", else 0 */
#define CM_REGISTERFUNCTION 276 /* name, argument count (-1: any); the function's ID, 0 when the
                                   name is taken. Calls arrive as EV_CALCFUNCTION. */
#define CM_ALLOCMEM 277 /* size, -; the address of a new zero-filled block of the engine's */
#define CM_FREEMEM 278 /* address, -; frees a block of CM_ALLOCMEM or CM_CALCEXPRESSION. 0 */
#define CM_ADDLOGRECORD 279 /* section, "key=value"; an entry of the uninstall log. 0 */
#define CM_GETINSTALLICON 280 /* 0 large / non-zero small, -; the engine's icon handle */
#define CM_ISPASSWORDVALID 281 /* -, -; 0 when the password given so far is right, else 1 */

/* Messages the engine registers by name and sends like events (their numbers are dynamic: ask
 * RegisterMessage, or compare the name the event handler receives). */
#define TESSALY_MSG_SHOWSTATUSTEXT "CM_SHOWSTATUSTEXT" /* status text, a number; first */
#define TESSALY_MSG_HIDESTATUSTEXT "CM_HIDESTATUSTEXT" /* 0, 0; first */
#define TESSALY_MSG_GETACTIVEWINDOW "CM_GETACTIVEWINDOW" /* 0, 0; first: answer the window that
                                                            owns the engine's message boxes */

/* The first number a registered message name gets; every name registered later gets the next. */
#define TESSALY_FIRST_DYNAMIC_MESSAGE 4096

/* Item kinds, carried in the high 16 bits of the item events' first parameter. */
#define TESSALY_ITEM_FILES 0
#define TESSALY_ITEM_REGISTRY 1
#define TESSALY_ITEM_INI 2
#define TESSALY_ITEM_SHORTCUTS 3
#define TESSALY_ITEM_SERVERS 4
#define TESSALY_ITEM_FONTS 5
#define TESSALY_ITEM_PROGRAM_RUNS 6

/* Boolean fields of records. */
#define TESSALY_RECORD_TRUE (-1)
#define TESSALY_RECORD_FALSE 0

/* ----------------------------------------------------------------------------------------------
 * Functions
 */

/* The plug-in's event handler: message number, its registered name (a plug-in may dispatch on
 * either), param1, param2. */
typedef tessaly_param_t(TESSALY_CALL* TessalyEventHandler)(uint32_t message, const char* name,
                                                           tessaly_param_t param1,
                                                           tessaly_param_t param2);

/* The engine's services. `plugin` is the plug-in's own number from TessalyStartupInfo: commands
 * that concern the sender (its package's variables, its configuration, its functions) find it by
 * that number and answer 0 for a number that belongs to no loaded plug-in. */

/* The number of a message name, registered when new (compared without regard to case). */
typedef uint32_t(TESSALY_CALL* TessalyRegisterMessage)(uint32_t plugin, const char* name);
/* A command (CM_...), or a message of the plug-ins' own: that goes to every other plug-in when
 * `toAll` is non-zero, else to the others in load order until one answers non-zero; the answer is
 * the last one received. */
typedef tessaly_param_t(TESSALY_CALL* TessalySendCommand)(uint32_t plugin, uint32_t command,
                                                          tessaly_param_t param1,
                                                          tessaly_param_t param2, uint32_t toAll);
/* SendCommand by the command's or message's name. */
typedef tessaly_param_t(TESSALY_CALL* TessalySendCommandByName)(uint32_t plugin, const char* name,
                                                                tessaly_param_t param1,
                                                                tessaly_param_t param2,
                                                                uint32_t toAll);

/* ----------------------------------------------------------------------------------------------
 * The records. All of them are declared without padding (see "Record layouts" at the top).
 */
TESSALY_ABI_PACK_BEGIN

/* ----------------------------------------------------------------------------------------------
 * The records of loading
 */

/* Filled by GetPluginInfo. The engine zero-fills it and sets recordVersion first. */
typedef struct TessalyPluginInfo {
  uint32_t recordVersion;          /*    0: TESSALY_INFO_RECORD_VERSION, set by the engine */
  uint32_t reserved1;              /*    4: the plug-in's own, never read */
  int32_t requiredEngineVersion;   /*    8: at most TESSALY_ENGINE_VERSION to be loaded */
  char id[261];                    /*   12: the plug-in's ID, zero-terminated */
  char reserved2[261];             /*  273: the plug-in's own */
  uint8_t mustBeZero;              /*  534: a plug-in that sets it is not loaded */
  char reserved3[4623];            /*  535: the plug-in's own */
  TessalyEventHandler eventHandler; /* 5158: required */
} TessalyPluginInfo;

/* param1 of EV_SETSTARTUPINFO; valid during that event only: copy what you keep. */
typedef struct TessalyStartupInfo {
  uint32_t recordVersion;                     /*   0: TESSALY_STARTUP_RECORD_VERSION */
  uint32_t engineVersion;                     /*   4: TESSALY_ENGINE_VERSION */
  uint32_t pluginNumber;                      /*   8: the plug-in's number for the services */
  char configFile[261];                       /*  12: absolute name of its INI file, or empty */
  TessalyRegisterMessage registerMessage;     /* 273 */
  TessalySendCommand sendCommand;             /* 277 */
  TessalySendCommandByName sendCommandByName; /* 281 */
} TessalyStartupInfo;

TESSALY_ABI_FIRST_FIELD(TessalyPluginInfo, recordVersion);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, recordVersion, reserved1, 4, 4);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, reserved1, requiredEngineVersion, 8, 8);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, requiredEngineVersion, id, 12, 12);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, id, reserved2, 273, 273);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, reserved2, mustBeZero, 534, 534);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, mustBeZero, reserved3, 535, 535);
TESSALY_ABI_FIELD_NEXT(TessalyPluginInfo, reserved3, eventHandler, 5158, 5158);
TESSALY_ABI_SIZES(TessalyPluginInfo, 5162, 5166);

TESSALY_ABI_FIRST_FIELD(TessalyStartupInfo, recordVersion);
TESSALY_ABI_FIELD_NEXT(TessalyStartupInfo, recordVersion, engineVersion, 4, 4);
TESSALY_ABI_FIELD_NEXT(TessalyStartupInfo, engineVersion, pluginNumber, 8, 8);
TESSALY_ABI_FIELD_NEXT(TessalyStartupInfo, pluginNumber, configFile, 12, 12);
TESSALY_ABI_FIELD_NEXT(TessalyStartupInfo, configFile, registerMessage, 273, 273);
TESSALY_ABI_FIELD_NEXT(TessalyStartupInfo, registerMessage, sendCommand, 277, 281);
TESSALY_ABI_FIELD_NEXT(TessalyStartupInfo, sendCommand, sendCommandByName, 281, 289);
TESSALY_ABI_SIZES(TessalyStartupInfo, 285, 297);

/* ----------------------------------------------------------------------------------------------
 * The records of commands and events
 */

/* CM_GETLANGUAGE. Follow nextCode with further CM_GETLANGUAGE calls to walk the list. */
typedef struct TessalyLanguageRecord {
  const char* code;     /* 0 */
  const char* name;     /* 4 */
  const char* nextCode; /* 8: 0 for the last language */
} TessalyLanguageRecord;
TESSALY_ABI_FIRST_FIELD(TessalyLanguageRecord, code);
TESSALY_ABI_FIELD_NEXT(TessalyLanguageRecord, code, name, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyLanguageRecord, name, nextCode, 8, 16);
TESSALY_ABI_SIZES(TessalyLanguageRecord, 12, 24);

/* CM_GETFEATURE. Name and description come with their variables expanded. Walking the features
 * with nextId visits the tree depth first (a feature, then its sub-features). */
typedef struct TessalyFeatureRecord {
  const char* id;          /*  0 */
  const char* name;        /*  4 */
  const char* description; /*  8 */
  int32_t required;        /* 12: TESSALY_RECORD_TRUE or TESSALY_RECORD_FALSE */
  const char* parentId;    /* 16: 0 at the top level */
  const char* nextId;      /* 20: 0 after the last feature */
} TessalyFeatureRecord;
TESSALY_ABI_FIRST_FIELD(TessalyFeatureRecord, id);
TESSALY_ABI_FIELD_NEXT(TessalyFeatureRecord, id, name, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyFeatureRecord, name, description, 8, 16);
TESSALY_ABI_FIELD_NEXT(TessalyFeatureRecord, description, required, 12, 24);
TESSALY_ABI_FIELD_NEXT(TessalyFeatureRecord, required, parentId, 16, 28);
TESSALY_ABI_FIELD_NEXT(TessalyFeatureRecord, parentId, nextId, 20, 36);
TESSALY_ABI_SIZES(TessalyFeatureRecord, 24, 44);

/* CM_GETINSTALLTYPE. */
typedef struct TessalyInstallTypeRecord {
  const char* id;          /*  0 */
  const char* name;        /*  4 */
  const char* description; /*  8 */
  int32_t custom;          /* 12: TESSALY_RECORD_TRUE or TESSALY_RECORD_FALSE */
  const char* nextId;      /* 16: 0 after the last install type */
} TessalyInstallTypeRecord;
TESSALY_ABI_FIRST_FIELD(TessalyInstallTypeRecord, id);
TESSALY_ABI_FIELD_NEXT(TessalyInstallTypeRecord, id, name, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyInstallTypeRecord, name, description, 8, 16);
TESSALY_ABI_FIELD_NEXT(TessalyInstallTypeRecord, description, custom, 12, 24);
TESSALY_ABI_FIELD_NEXT(TessalyInstallTypeRecord, custom, nextId, 16, 28);
TESSALY_ABI_SIZES(TessalyInstallTypeRecord, 20, 36);

/* param1 of CM_GETPCPARAM. The configuration is the INI file named in the startup record (groups
 * are sections, parameters keys), else the plug-in's entry in the project. */
typedef struct TessalyParamRequest {
  const char* group;        /* 0 */
  const char* name;         /* 4 */
  const char* defaultValue; /* 8: the answer when the group or parameter is missing */
} TessalyParamRequest;
TESSALY_ABI_FIRST_FIELD(TessalyParamRequest, group);
TESSALY_ABI_FIELD_NEXT(TessalyParamRequest, group, name, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyParamRequest, name, defaultValue, 8, 16);
TESSALY_ABI_SIZES(TessalyParamRequest, 12, 24);

/* param1 of EV_CALCFUNCTION: one block holding the record, the function's name and its arguments,
 * each a zero-terminated text, one after the other; an empty text ends the arguments. */
typedef struct TessalyCalcRecord {
  int32_t id;            /* 0: the ID CM_REGISTERFUNCTION answered */
  const char* name;      /* 4: the function's name as registered */
  const char* arguments; /* 8: the first argument */
} TessalyCalcRecord;
TESSALY_ABI_FIRST_FIELD(TessalyCalcRecord, id);
TESSALY_ABI_FIELD_NEXT(TessalyCalcRecord, id, name, 4, 4);
TESSALY_ABI_FIELD_NEXT(TessalyCalcRecord, name, arguments, 8, 12);
TESSALY_ABI_SIZES(TessalyCalcRecord, 12, 20);

/* The item records: param2 of EV_BEFOREPROCESSITEM, EV_PROCESSITEM and EV_AFTERPROCESSITEM, by the
 * item kind in param1. Each installation step describes its own items.
 *
 * Files (TESSALY_ITEM_FILES), and the files of server registrations (TESSALY_ITEM_SERVERS) and
 * fonts (TESSALY_ITEM_FONTS), whose other fields are 0. */
#define TESSALY_FILE_ITEM_INSTALL 0
#define TESSALY_FILE_ITEM_REMOVE 1

typedef struct TessalyFileItem {
  tessaly_address_t fileName; /* const char*: the target path (the file's name in the package
                                 before its target is known) */
  int32_t size;               /* bytes */
  uint32_t dateTime;          /* DOS date in the high 16 bits, DOS time in the low 16 (local) */
  int32_t attributes;         /* FILE_ATTRIBUTE_* bits */
  int32_t action;             /* TESSALY_FILE_ITEM_INSTALL or TESSALY_FILE_ITEM_REMOVE */
} TessalyFileItem;
TESSALY_ABI_FIRST_FIELD(TessalyFileItem, fileName);
TESSALY_ABI_FIELD_NEXT(TessalyFileItem, fileName, size, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyFileItem, size, dateTime, 8, 12);
TESSALY_ABI_FIELD_NEXT(TessalyFileItem, dateTime, attributes, 12, 16);
TESSALY_ABI_FIELD_NEXT(TessalyFileItem, attributes, action, 16, 20);
TESSALY_ABI_SIZES(TessalyFileItem, 20, 24);

/* Server registrations and fonts describe their files with the file record. */
typedef TessalyFileItem TessalyServerItem;
typedef TessalyFileItem TessalyFontItem;

/* The action of a registry, INI or shortcut item. */
#define TESSALY_ITEM_ADD 0
#define TESSALY_ITEM_REMOVE 1

/* Registry values (TESSALY_ITEM_REGISTRY), with their texts expanded. */
#define TESSALY_REGISTRY_STRING 0
#define TESSALY_REGISTRY_INTEGER 1
#define TESSALY_REGISTRY_BINARY 2
#define TESSALY_REGISTRY_MULTI_STRING 3

typedef struct TessalyRegistryItem {
  tessaly_address_t key;   /* const char*: the registry path, such as "HKLM\Software\Vendor" */
  tessaly_address_t name;  /* const char*: the value name */
  tessaly_address_t value; /* const char*: the value as text */
  int32_t type;            /* TESSALY_REGISTRY_* */
  int32_t action;          /* TESSALY_ITEM_ADD or TESSALY_ITEM_REMOVE */
} TessalyRegistryItem;
TESSALY_ABI_FIRST_FIELD(TessalyRegistryItem, key);
TESSALY_ABI_FIELD_NEXT(TessalyRegistryItem, key, name, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyRegistryItem, name, value, 8, 16);
TESSALY_ABI_FIELD_NEXT(TessalyRegistryItem, value, type, 12, 24);
TESSALY_ABI_FIELD_NEXT(TessalyRegistryItem, type, action, 16, 28);
TESSALY_ABI_SIZES(TessalyRegistryItem, 20, 32);

/* INI entries (TESSALY_ITEM_INI), with their texts expanded. */
typedef struct TessalyIniItem {
  tessaly_address_t iniFile; /* const char* */
  tessaly_address_t section; /* const char* */
  tessaly_address_t key;     /* const char* */
  tessaly_address_t value;   /* const char* */
  int32_t action;            /* TESSALY_ITEM_ADD or TESSALY_ITEM_REMOVE */
} TessalyIniItem;
TESSALY_ABI_FIRST_FIELD(TessalyIniItem, iniFile);
TESSALY_ABI_FIELD_NEXT(TessalyIniItem, iniFile, section, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyIniItem, section, key, 8, 16);
TESSALY_ABI_FIELD_NEXT(TessalyIniItem, key, value, 12, 24);
TESSALY_ABI_FIELD_NEXT(TessalyIniItem, value, action, 16, 32);
TESSALY_ABI_SIZES(TessalyIniItem, 20, 36);

/* How a shortcut's or a program run's window shows. */
#define TESSALY_SHOW_NORMAL 0
#define TESSALY_SHOW_MINIMIZED 1
#define TESSALY_SHOW_MAXIMIZED 2
#define TESSALY_SHOW_HIDDEN 3 /* program runs only */

/* Shortcuts (TESSALY_ITEM_SHORTCUTS), with their texts expanded. */
typedef struct TessalyShortcutItem {
  tessaly_address_t name;        /* const char*: the link's path without ".lnk" */
  tessaly_address_t cmdLine;     /* const char*: the target */
  tessaly_address_t arguments;   /* const char* */
  tessaly_address_t workDir;     /* const char* */
  int32_t showMode;              /* TESSALY_SHOW_NORMAL, _MINIMIZED or _MAXIMIZED */
  tessaly_address_t iconFile;    /* const char* */
  int32_t iconIndex;
  int32_t hotkey;
  tessaly_address_t description; /* const char* */
  int32_t action;                /* TESSALY_ITEM_ADD or TESSALY_ITEM_REMOVE */
} TessalyShortcutItem;
TESSALY_ABI_FIRST_FIELD(TessalyShortcutItem, name);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, name, cmdLine, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, cmdLine, arguments, 8, 16);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, arguments, workDir, 12, 24);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, workDir, showMode, 16, 32);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, showMode, iconFile, 20, 36);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, iconFile, iconIndex, 24, 44);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, iconIndex, hotkey, 28, 48);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, hotkey, description, 32, 52);
TESSALY_ABI_FIELD_NEXT(TessalyShortcutItem, description, action, 36, 60);
TESSALY_ABI_SIZES(TessalyShortcutItem, 40, 64);

/* When a program runs. */
#define TESSALY_RUN_BEFORE_INSTALL 0
#define TESSALY_RUN_AFTER_INSTALL 1
#define TESSALY_RUN_BEFORE_UNINSTALL 2
#define TESSALY_RUN_AFTER_UNINSTALL 3
#define TESSALY_RUN_BEFORE_DIALOGS 4

/* Program runs (TESSALY_ITEM_PROGRAM_RUNS), with their texts expanded. */
typedef struct TessalyProgramRunItem {
  tessaly_address_t cmdLine;   /* const char*: the program or document */
  tessaly_address_t arguments; /* const char* */
  tessaly_address_t workDir;   /* const char* */
  int32_t showMode;            /* TESSALY_SHOW_* */
  tessaly_address_t message;   /* const char*: the status text while it runs */
  int32_t moment;              /* TESSALY_RUN_* */
} TessalyProgramRunItem;
TESSALY_ABI_FIRST_FIELD(TessalyProgramRunItem, cmdLine);
TESSALY_ABI_FIELD_NEXT(TessalyProgramRunItem, cmdLine, arguments, 4, 8);
TESSALY_ABI_FIELD_NEXT(TessalyProgramRunItem, arguments, workDir, 8, 16);
TESSALY_ABI_FIELD_NEXT(TessalyProgramRunItem, workDir, showMode, 12, 24);
TESSALY_ABI_FIELD_NEXT(TessalyProgramRunItem, showMode, message, 16, 28);
TESSALY_ABI_FIELD_NEXT(TessalyProgramRunItem, message, moment, 20, 36);
TESSALY_ABI_SIZES(TessalyProgramRunItem, 24, 40);

TESSALY_ABI_PACK_END

/* ----------------------------------------------------------------------------------------------
 * The entry point every plug-in exports: fill `info` (already zero-filled, with its version set).
 *
 *     TESSALY_PLUGIN_ENTRY(info) {
 *       strcpy(info->id, "MyPlugin");
 *       info->requiredEngineVersion = TESSALY_ENGINE_VERSION;
 *       info->eventHandler = &OnEvent;
 *     }
 */
#define TESSALY_PLUGIN_ENTRY_NAME "GetPluginInfo"
typedef void(TESSALY_CALL* TessalyGetPluginInfo)(TessalyPluginInfo* info);
#define TESSALY_PLUGIN_ENTRY(info) \
  TESSALY_EXTERN_C TESSALY_EXPORT void TESSALY_CALL GetPluginInfo(TessalyPluginInfo* info)

#endif /* TESSALY_PLUGIN_H */
