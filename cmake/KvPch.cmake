# Precompiled headers: the standard, Qt and GoogleTest headers that most
# files of a kind of target include are parsed once per build tree, by a
# small target of their own, and every target of that kind reuses them.
# That target links what the reusing targets link, so that it compiles with
# their definitions and options; with others the compiler would pass the
# precompiled header over (-Winvalid-pch says so) and parse the headers anew.
# A compiler cache serves better without them: its entries for the files
# would follow every rebuild of the precompiled headers.
if(CMAKE_CXX_COMPILER_LAUNCHER OR DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  set(kv_pch_default OFF)
else()
  set(kv_pch_default ON)
endif()
option(KV_PCH "Precompile the headers most files include" ${kv_pch_default})

# Only headers that bring no names a file's own could lose to by argument
# lookup (<filesystem> brings std::quoted, for one): the libraries' files.
set(kv_pch_std
  <algorithm> <array> <atomic> <cerrno> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread> <utility> <vector>
  <fcntl.h> <sys/stat.h> <unistd.h>)
set(kv_pch_widgets
  <QAction> <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel>
  <QLineEdit> <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu> <QMessageBox> <QMouseEvent> <QPainter>
  <QPointer> <QProgressBar> <QPushButton> <QShowEvent> <QStatusBar> <QTabWidget> <QTimer> <QToolButton>
  <QTreeWidget> <QVBoxLayout> <QWidget> <QWebEngineView>)
# The tests' files, which include these anyway.
set(kv_pch_tests <filesystem> <gtest/gtest.h> <gmock/gmock.h>)

# kv_pch_host(<name> HEADERS <header>... LIBS <library>...)
function(kv_pch_host name)
  if(NOT KV_PCH)
    return()
  endif()
  cmake_parse_arguments(KV "" "" "HEADERS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${KV_LIBS})
  target_precompile_headers(${name} PRIVATE ${KV_HEADERS})
endfunction()

# kv_use_pch(<target> <host>): the target's files start from the host's
# precompiled headers.
function(kv_use_pch target host)
  if(TARGET ${host})
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()
