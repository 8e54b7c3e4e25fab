#!/bin/sh
# Runs a program on a single processor: Qt's own thread pools then have one
# thread, and two of Qt's threads never meet over Qt's data, whose locks the
# thread checker cannot see (Debian's Qt is not built with it). The engines'
# tests, which use no Qt, run on every processor.
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
exec taskset -c "$cpu" "$@"
