#!/usr/bin/env bash
# The example plug-in built as a Windows DLL (TESSALY_WELCOME_DLL), loaded under Wine by a stand-in
# engine (TESSALY_PLUGIN_PROBE): its entry point is found by its plain name, and it receives its
# events and steers the stand-in through the services.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"

wine_prefix "$work/machine"
cp "$TESSALY_WELCOME_DLL" "$work/machine/z/welcome.dll"
expect_status 0 "the plug-in loads and answers" wine "$TESSALY_PLUGIN_PROBE" 'Z:\welcome.dll'
expected="id Welcome version 30300
get AppName
param Welcome/Feature
set WelcomedApp=Demo (plug-in 7)
feature Docs 1
set WelcomeSummary=Installing Demo 2.5 (plug-in 7)
log [Welcome] ShownFor=%AppName%"
[ "$(tr -d '\r' <"$work/out")" = "$expected" ] || fail "the plug-in's calls: $(cat "$work/out")"

finish windows_plugin_dll
