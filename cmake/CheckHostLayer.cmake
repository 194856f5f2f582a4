# Fails when host code sits outside the host layer, or runtime code includes the authoring tool.
#
# The runtime is what the setup program, its plug-ins and the programs the packages carry are made
# of. Only platform/ may talk to the host: a runtime file that includes a POSIX or Windows header,
# or calls the host directly, would have to change for the next host, and the Windows build could
# not take it. The authoring tool (authoring/, the toolbox tools/tessaly/) is a host tool that the
# runtime never carries, so no runtime file includes it.
#
# cmake -DSOURCE_DIR=<the source tree> -P CheckHostLayer.cmake
cmake_minimum_required(VERSION 3.25)

set(runtime_folders engine install packages database expr plugins ui uiplugins support
                    tools/setup tools/uninstall tools/resume)
# Whole Windows programs of their own, which are nothing but host code: the Windows setup
# program's loader, the restart program, and the wizard, a plug-in whose whole work is Windows'
# dialogs.
set(windows_programs tools/setup/WindowsLoader.c tools/resume/WindowsResume.c)
file(GLOB wizard_sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/uiplugins/wizard/*.h"
     "${SOURCE_DIR}/uiplugins/wizard/*.cpp" "${SOURCE_DIR}/uiplugins/wizard/*.c")
list(APPEND windows_programs ${wizard_sources})

set(host_headers "unistd|fcntl|dirent|dlfcn|pthread|termios|poll|spawn|pwd|grp|glob|fnmatch|libgen|strings|sched|semaphore|utime|wordexp|netdb|elf|link|sys/[a-z_]+|attr/[a-z_]+|linux/[a-z_]+")
set(windows_headers "windows|winbase|winuser|winreg|shlobj|shellapi|io|direct|process")
set(host_calls "isatty|readlink|memfd_create|fexecve|dlopen|dlsym|dladdr|dlclose|opendir|readdir|closedir|tcsetattr|tcgetattr|ioctl|poll|fork|vfork|execv|execvp|execve|waitpid|getxattr|setxattr|fgetxattr|fsetxattr|lstat|fstat|mkstemp|realpath|symlink|unlink|rmdir|fsync|fdatasync|tzset|localtime_r|gmtime_r|setenv|unsetenv|mmap|munmap|sigaction|getuid|geteuid|getpid|chmod|fchmod|utimensat|futimens|posix_spawn|pipe|dup2|kill")

set(rules
  "a POSIX header" "^[ \t]*#[ \t]*include[ \t]*<(${host_headers})\\.h>"
  "a Windows header" "^[ \t]*#[ \t]*include[ \t]*<(${windows_headers})\\.h>"
  "a host call" "(^|[^A-Za-z0-9_.>])(::)?(${host_calls})[ \t]*\\("
  "a host file" "\"/(proc|dev|sys)/"
  "a choice of host" "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif).*(_WIN32|__linux__|__unix__|__APPLE__|__MINGW32__|_MSC_VER)"
  "the authoring tool" "^[ \t]*#[ \t]*include[ \t]*\"(authoring|tools/tessaly)/")

set(violations "")
foreach(folder IN LISTS runtime_folders)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    set(rest ${rules})
    while(rest)
      list(POP_FRONT rest what pattern)
      if(source IN_LIST windows_programs AND NOT what STREQUAL "the authoring tool")
        continue()
      endif()
      file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${pattern}")
      foreach(line IN LISTS lines)
        # Comments may name what they like.
        if(line MATCHES "^[ \t]*(//|/\\*|\\*)")
          continue()
        endif()
        string(STRIP "${line}" line)
        list(APPEND violations "${source}: ${what}: ${line}")
      endforeach()
    endwhile()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Host code outside platform/, or the authoring tool in the runtime:\n  ${text}")
endif()
list(JOIN runtime_folders " " checked)
message(STATUS "Only platform/ talks to the host; the runtime (${checked}) leaves the authoring tool out")
