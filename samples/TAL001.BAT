@ECHO OFF
REM Tonight's bulletin: shown on the sysop's screen when a caller presses 1.
CLS
ECHO Tonight's event list so far:
TYPE TALVERN.BAT
ECHO -------------------------------------------------------------------
ECHO The caller waits at the menu until you press a key.
PAUSE
