# One configuration target that every target of the project links.
add_library(quorvex_config INTERFACE)
target_compile_features(quorvex_config INTERFACE cxx_std_20)
target_compile_options(quorvex_config INTERFACE -Wall -Wextra -Wpedantic -fcoroutines)
if(QUORVEX_WERROR)
  target_compile_options(quorvex_config INTERFACE -Werror)
endif()
target_compile_definitions(quorvex_config INTERFACE
  QT_NO_CAST_FROM_ASCII_DISABLED
  QT_NO_FOREACH
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER)
if(QUORVEX_SANITIZE)
  target_compile_options(quorvex_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quorvex_config INTERFACE -fsanitize=address,undefined)
endif()
