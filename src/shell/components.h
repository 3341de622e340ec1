// Opening and closing the devices that sit behind the plug-in style entry
// points, in their fixed order.
#pragma once

// The entry points InitComponents and CloseComponents drive; tests swap in
// doubles.
struct ComponentEntryPoints {
    int (*GPU_SelectPluggin)(int index); // binds GPU_init, GPU_done and the rest
    long (*CDR_init)();
    long (*CDR_open)();
    long (*CDR_close)();
    long (*CDR_shutdown)();
    long (*SPU_init)();
    long (*SPU_open)();
    long (*SPU_close)();
    long (*SPU_shutdown)();
    long (*PAD1_init)(long port);
    long (*PAD2_init)(long port);
    long (*PAD1_open)();
    long (*PAD2_open)();
    long (*PAD1_close)();
    long (*PAD2_close)();
    long (*PAD1_shutdown)();
    long (*PAD2_shutdown)();
};

extern ComponentEntryPoints psxComponents;

int InitComponents();
int CloseComponents();
