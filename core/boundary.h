/*
 * The whole boundary of tessaly_com in one place: the host's functions and
 * services, the six exports, and the two add-on libraries with the record and
 * callback shape that pass between them and the plug-in.
 *
 * Every text is a NUL-terminated single-byte string, borrowed for the duration
 * of the call; every other argument and result is 32 bits wide. On Win32 every
 * function here is stdcall; on other platforms PLG_CALL is empty.
 *
 * This header is plain C so that the host, the add-on libraries and the tests
 * can include it as well.
 */
#ifndef TESSALY_CORE_BOUNDARY_H
#define TESSALY_CORE_BOUNDARY_H

#include <stdint.h>

#if defined(_WIN32)
#define PLG_CALL __stdcall
#define PLG_EXPORT
#else
#define PLG_CALL
#define PLG_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's reply callback (ReceiveReply) and what the host hands to PlgInit. */
typedef int32_t(PLG_CALL* ReplyCallback)(const char* text);
typedef int32_t(PLG_CALL* FetchPageFn)(const char* url, ReplyCallback reply);
typedef int32_t(PLG_CALL* LogLineFn)(const char* text);
typedef void*(PLG_CALL* GetProcFn)(const char* serviceName);
typedef int32_t(PLG_CALL* WriteTextFileFn)(const char* path, const char* content);
typedef int32_t(PLG_CALL* SetResultFn)(const char* resultLine);

/* Host services, as GetProc hands them out by name. */
typedef int32_t(PLG_CALL* GetVersionFn)(void);
/* "GetExeName", "GetPlgName", "GetHeaders", "GetLocation" */
typedef int32_t(PLG_CALL* ReplyOnlyFn)(ReplyCallback reply);
typedef int32_t(PLG_CALL* GetOptionFn)(const char* section, const char* key,
                                       const char* defaultValue, ReplyCallback reply);
typedef int32_t(PLG_CALL* SetOptionFn)(const char* section, const char* key, const char* value);
typedef int32_t(PLG_CALL* SimpleOptionsFn)(const char* form, ReplyCallback reply);
/* "AddQuery": an address the plug-in hands on to the list library and never calls. */

/* The six exports. */
PLG_EXPORT int32_t PLG_CALL PlgInit(FetchPageFn fetchPage, void* unused, LogLineFn logLine,
                                    GetProcFn getProc, WriteTextFileFn writeTextFile,
                                    SetResultFn setResult, int32_t debug, const char* workDir);
PLG_EXPORT int32_t PLG_CALL PlgDestroy(void);
PLG_EXPORT int32_t PLG_CALL PlgGetAbout(void);
PLG_EXPORT int32_t PLG_CALL PlgGetDirectLink(const char* link);
PLG_EXPORT int32_t PLG_CALL PlgGetOptions(void);
PLG_EXPORT int32_t PLG_CALL PlgOnSuccess(const char* doneLink, const char* doneKey,
                                         const char* savedFile);

typedef int32_t(PLG_CALL* PlgInitFn)(FetchPageFn, void*, LogLineFn, GetProcFn, WriteTextFileFn,
                                     SetResultFn, int32_t, const char*);
typedef int32_t(PLG_CALL* PlgNoArgFn)(void); /* PlgDestroy, PlgGetAbout, PlgGetOptions */
typedef int32_t(PLG_CALL* PlgGetDirectLinkFn)(const char* link);
typedef int32_t(PLG_CALL* PlgOnSuccessFn)(const char* doneLink, const char* doneKey,
                                          const char* savedFile);

/* Add-on libraries. The callback the list library calls once per item found. */
typedef int32_t(PLG_CALL* ItemCallback)(const char* item, int32_t unused2, const char* unused3,
                                        char* buffer, int32_t size);

/* Eight text pointers and nothing between them: 32 bytes on Win32. A null
 * pointer is read by the library as an empty text. */
typedef struct ListPattern {
  const char* ItemMarker;
  const char* ItemMarker2;
  const char* LinkMarker;
  const char* LinkMarker2;
  const char* SizeMarker;
  const char* SizeMarker2;
  const char* CallerName;
  const char* PageLink;
} ListPattern;

/* orveladdon.dll: "Init" and "ExtractString" */
typedef int32_t(PLG_CALL* InitFn)(LogLineFn logLine, WriteTextFileFn writeTextFile,
                                  GetProcFn getProc, int32_t debug, const char* addonDir,
                                  int32_t threadId);
typedef int32_t(PLG_CALL* ExtractStringFn)(const char* page, const char* startMarker,
                                           const char* endMarker, int32_t one, char* buffer,
                                           int32_t size);
/* tarnwell.dll: "ProcessFolders" */
typedef int32_t(PLG_CALL* ProcessFoldersFn)(const char* site, const char* page, int32_t arg3,
                                            int32_t arg4, const ListPattern* pattern, int32_t flags,
                                            int32_t debug, ItemCallback callback, LogLineFn logLine,
                                            void* addQuery, SetResultFn setResult,
                                            GetProcFn getProc);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESSALY_CORE_BOUNDARY_H */
