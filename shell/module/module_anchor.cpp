// The bundle's own translation unit. The module's code comes from the shell
// and platform libraries; the linker keeps what the three exported entry
// points reach.
