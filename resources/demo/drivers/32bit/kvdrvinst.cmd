@echo off
rem Kavro device installation tool (32bit) - placeholder of the demo payload.
echo This demo payload installs no driver.
