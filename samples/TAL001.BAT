@ECHO OFF
REM Tonight's bulletin: shown on the sysop's screen when a caller presses 1.
ECHO Tonight's event list so far:
TYPE TALVERN.BAT
