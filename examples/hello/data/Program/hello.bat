@echo off
rem Hello on the Windows side.
type "%~dp0hello.txt"
