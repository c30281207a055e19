@echo off
rem nightly-purge.bat: marks as deleted every user who has not called for 90 days.
set LOG=C:\TW\LOGS\nightly-purge.log
echo ==== %DATE% %TIME% >> "%LOG%"
C:\TOOLS\dormcut.exe C:\TW 90 >> "%LOG%" 2>&1
if errorlevel 1 echo ==== dormcut ended with exit status %ERRORLEVEL% >> "%LOG%"
