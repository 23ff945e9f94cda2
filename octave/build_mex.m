function built = build_mex(outdir, names)
%BUILD_MEX  Compile the bipedkin deliverables with this host's mex command.
%   BUILD_MEX(OUTDIR) compiles every deliverable into the folder OUTDIR
%   (created if missing) with the mex command of the host it runs in, GNU
%   Octave or MATLAB; addpath(OUTDIR) then makes them callable by name.
%   BUILD_MEX(OUTDIR, NAMES) compiles only the deliverables named in the
%   cell array NAMES.
%   BUILT = BUILD_MEX(...) returns the names compiled.
%
%   Every compile's status is checked: if any deliverable does not compile,
%   BUILD_MEX ends with an error (identifier bipedkin:build_mex:failed)
%   that names each one, after trying all of them.
%
%   The deliverables are the rows of the one list of evaluators
%   (registry/evaluators.def), which a small program of the project,
%   compiled here with the host's C++ compiler, prints. As in the CMake
%   build, each kernel is compiled once: the kernels of each family of rows
%   and the gateway are compiled to objects first, with the flags of
%   cmake/compile-flags.txt, and each deliverable is then linked from the
%   gateway and its own row's record and kernel (the linker keeps nothing
%   else), and gets its help text, NAME.m beside NAME.mex. Needs a C++20
%   compiler (GCC 10 or later) with GNU ld and, for the run-time-built
%   deliverables, zlib's development files. In Octave, each MEX file gets
%   the mxCreateDoubleMatrix_700 that Octave lacks linked in. The MATLAB
%   path is written for MATLAB's mex but has not been run here.
%
%   Example (Octave, from the repository's octave folder):
%     build_mex('/tmp/bipedkin-mex');
%     addpath('/tmp/bipedkin-mex');
%     pos_toe_sole_l(zeros(44, 1))

  if nargin < 1 || ~ischar(outdir) || isempty(outdir)
    error('bipedkin:build_mex:usage', 'usage: build_mex(OUTDIR) or build_mex(OUTDIR, NAMES)');
  end
  root = fileparts(fileparts(mfilename('fullpath')));
  if nargin >= 2 && ~iscellstr(names)
    error('bipedkin:build_mex:usage', 'NAMES must be a cell array of deliverable names');
  end
  if ~exist(outdir, 'dir') && ~mkdir(outdir)
    error('bipedkin:build_mex:folder', 'cannot create the folder %s', outdir);
  end
  work = tempname();
  mkdir(work);
  cleanup_work = onCleanup(@() remove_folder(work));
  octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  % Without debugging information, as the CMake build's release: Octave's
  % mex compiles with -g, and each deliverable would then carry the
  % debugging information of every kernel of its family (tens of megabytes),
  % which the linker's garbage collection does not remove.
  flags = ['-std=c++20 -O2 -g0 ' compile_flags(root)];
  % Each function in a section of its own, so that a deliverable's link
  % keeps its own kernel only; and, in the kernels' units, no clones of the
  % model's functions for flattening to leave out of line.
  kernel_flags = [flags ' -ffunction-sections -fdata-sections -fno-ipa-sra -fno-ipa-cp'];

  [listed, kinds, families] = evaluator_list(root, work, octave, flags);
  % The deliverables: every row but the C library's alone (the dynamics).
  deliverables = listed(~strcmp(kinds, 'library'));
  if nargin < 2
    names = deliverables;
  end
  unknown = setdiff(names, deliverables);
  if ~isempty(unknown)
    error('bipedkin:build_mex:unknown', 'no such deliverable: %s', strjoin(unknown, ', '));
  end
  if octave
    % Octave's mex takes compiler flags from the environment.
    previous = getenv('CXXFLAGS');
    cleanup_flags = onCleanup(@() restore_environment('CXXFLAGS', previous));
  end

  % What every deliverable links: the kernels of every family, the gateway
  % and, in Octave, the 32-bit matrix constructor. If these do not compile,
  % no deliverable does.
  try
    wanted = unique(families(ismember(listed, names)));
    shared = shared_objects(root, work, unique(families), wanted, octave, flags, kernel_flags);
  catch err
    fprintf('build_mex: %s\n', err.message);
    error('bipedkin:build_mex:failed', 'build_mex: %d of %d deliverables did not compile: %s', ...
          numel(names), numel(names), strjoin(names, ', '));
  end

  built = {};
  failed = {};
  for k = 1:numel(names)
    name = names{k};
    fprintf('build_mex: %s\n', name);
    if octave
      fflush(stdout);
    end
    try
      if strcmp(kinds{strcmp(listed, name)}, 'gateway')
        args = [shared.gateway, shared.kernels, shared.octave, ...
                {['-Wl,--defsym=bipedkin_mex_row=bipedkin_row_' name], ['-Wl,--undefined=bipedkin_row_' name], ...
                 '-Wl,--gc-sections'}];
        args = [args, export_args(fullfile(root, 'gateway', 'exports.map'), octave)];
      else
        args = constraint_args(root, work, name, shared, octave, flags);
      end
      ok = link(args, outdir, name, octave, flags);
    catch err
      fprintf('build_mex: %s: %s\n', name, err.message);
      ok = false;
    end
    if ok
      built{end + 1} = name;
    else
      failed{end + 1} = name;
    end
  end
  if ~isempty(failed)
    error('bipedkin:build_mex:failed', 'build_mex: %d of %d deliverables did not compile: %s', ...
          numel(failed), numel(names), strjoin(failed, ', '));
  end
  write_help(root, work, outdir, built, octave, flags);
end

% Each deliverable's help text beside it, NAME.m, a file of comments only
% that `help NAME` prints (the MEX file is what a call runs), written by
% the project's octave/help.cpp as the CMake build writes it.
function write_help(root, work, outdir, names, octave, flags)
  writer = fullfile(work, 'bipedkin_write_help');
  run_command(sprintf('"%s" %s -I"%s" -o "%s" "%s"', host_cxx(octave), flags, root, writer, ...
                      fullfile(root, 'octave', 'help.cpp')));
  texts = fullfile(work, 'help');
  mkdir(texts);
  run_command(sprintf('"%s" "%s"', writer, texts));
  for k = 1:numel(names)
    copyfile(fullfile(texts, [names{k} '.m']), outdir);
  end
end

% The flags of cmake/compile-flags.txt: its lines that are not comments.
function flags = compile_flags(root)
  lines = strsplit(fileread(fullfile(root, 'cmake', 'compile-flags.txt')), "\n");
  lines = lines(~cellfun(@isempty, lines) & ~strncmp(lines, '#', 1));
  flags = strjoin(lines, ' ');
end

% The rows of the one list: each evaluator's name, kind (gateway or runtime
% for a deliverable, library for the C library's alone) and family, as the
% project's lister prints them.
function [names, kinds, families] = evaluator_list(root, work, octave, flags)
  lister = fullfile(work, 'bipedkin_list');
  run_command(sprintf('"%s" %s -I"%s" -o "%s" "%s"', host_cxx(octave), flags, root, lister, ...
                      fullfile(root, 'registry', 'list.cpp')));
  [status, output] = system(['"' lister '"']);
  if status ~= 0
    error('bipedkin:build_mex:table', 'the list of evaluators could not be printed: %s', output);
  end
  rows = regexp(output, '^(\w+) (gateway|runtime|library) (\w+)$', 'tokens', 'lineanchors');
  names = cellfun(@(t) t{1}, rows, 'UniformOutput', false);
  kinds = cellfun(@(t) t{2}, rows, 'UniformOutput', false);
  families = cellfun(@(t) t{3}, rows, 'UniformOutput', false);
  if isempty(names)
    error('bipedkin:build_mex:table', 'the list of evaluators is empty');
  end
end

% The objects the deliverables link, compiled once: one unit of exact
% kernels for each family `wanted` (as kernels/CMakeLists.txt makes them),
% the gateway, and in Octave the 32-bit matrix constructor
% (octave/mx700.cpp).
function shared = shared_objects(root, work, families, wanted, octave, flags, kernel_flags)
  shared.kernels = {};
  for f = 1:numel(wanted)
    select = '';
    for g = 1:numel(families)
      how = 'BIPEDKIN_DROP';
      if strcmp(families{g}, wanted{f})
        how = 'BIPEDKIN_KEEP';
      end
      select = [select sprintf('#define BIPEDKIN_UNIT_%s %s\n', families{g}, how)];
    end
    unit = fullfile(work, ['exact_' wanted{f} '.cpp']);
    fid = fopen(unit, 'w');
    fprintf(fid, '#define BIPEDKIN_PATH exact\n#define BIPEDKIN_WIDTH 1\n%s#include "kernels/values.inc"\n', select);
    fclose(fid);
    shared.kernels{end + 1} = compile_object(unit, root, work, octave, kernel_flags);
  end
  shared.gateway = {compile_object(fullfile(root, 'gateway', 'entry.cpp'), root, work, octave, flags)};
  shared.octave = {};
  if octave
    shared.octave = {compile_object(fullfile(root, 'octave', 'mx700.cpp'), root, work, octave, flags)};
  end
end

% Compiles one source to an object in the work folder with the host's mex.
function object = compile_object(source, root, work, octave, flags)
  [~, base] = fileparts(source);
  object = fullfile(work, [base '.o']);
  if octave
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' flags]);
    status = mex('-c', ['-I' root], source, '-o', object);
    ok = status == 0;
  else
    mex('-c', '-outdir', work, ['CXXFLAGS=$CXXFLAGS ' flags], ['-I' root], source);
    object = fullfile(work, [base '.' object_extension()]);
    ok = true;
  end
  if ~ok || ~exist(object, 'file')
    error('bipedkin:build_mex:command', 'compiling %s failed', source);
  end
end

function ext = object_extension()
  if ispc()
    ext = 'obj';
  else
    ext = 'o';
  end
end

% The link option that makes a MEX file export what its list names.
function args = export_args(map, octave)
  if octave
    args = {['-Wl,--version-script=' map]};
  else
    args = {['LINKEXPORTVER=-Wl,--version-script,' map]};
  end
end

% A run-time-built deliverable: its source, its stored build properties
% (made by the project's generator, compiled here with the host's C++
% compiler) and its export list, with the kernels. In Octave, which has no
% run time of this kind, our run-time library is compiled in (its headers'
% folder holds no mex.h: the one it includes is Octave's); MATLAB's own
% libemlrt is linked.
function args = constraint_args(root, work, name, shared, octave, flags)
  entry = regexprep(name, '_mex$', '');
  include = fullfile(root, 'host', 'emlrt', 'include');
  tool = fullfile(work, 'make_properties');
  if ~exist(tool, 'file')
    run_command(sprintf('"%s" %s -I"%s" -I"%s" -o "%s" "%s" -lz', host_cxx(octave), flags, root, include, tool, ...
                        fullfile(root, 'constraints', 'make_properties.cpp')));
  end
  own = fullfile(work, name);
  mkdir(own);
  run_command(sprintf('"%s" "%s" %s "%s"', tool, fullfile(root, 'constraints', 'resolved_functions.txt'), ...
                      entry, fullfile(own, 'resolved_functions.inc')));
  args = [{['-I' root], ['-I' own], ['-DBIPEDKIN_DELIVERABLE_NAME=' name], ['-DBIPEDKIN_CONSTRAINT_ENTRY=' entry], ...
           fullfile(root, 'constraints', 'deliverable.cpp')}, shared.kernels, {'-Wl,--gc-sections'}];
  map = fullfile(own, 'exports.map');
  exports = strrep(fileread(fullfile(root, 'constraints', 'exports.map.in')), '@ENTRY@', entry);
  if octave
    src = fullfile(root, 'host', 'emlrt');
    args = [args, shared.octave, {['-I' include], fullfile(src, 'emlrt.cpp'), fullfile(src, 'emlrt_capture.cpp'), ...
                                  fullfile(src, 'emlrt_record.cpp'), '-lz'}];
  else
    % MATLAB's mex exports mexFunction and its version function; the entry
    % points are added to that.
    exports = strrep(exports, 'global: mexFunction;', 'global: mexFunction; mexfilerequiredapiversion;');
    args = [args, {['-L' fullfile(matlabroot(), 'bin', lower(computer('arch')))], '-lemlrt'}];
  end
  args = [args, export_args(map, octave)];
  fid = fopen(map, 'w');
  fprintf(fid, '%s', exports);
  fclose(fid);
end

% Runs the host's mex command to make one deliverable; true when it reports
% success. Octave's returns a status, MATLAB's raises an error.
function ok = link(args, outdir, name, octave, flags)
  if octave
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' flags]);
    status = mex(args{:}, '-o', fullfile(outdir, [name '.mex']));
    ok = status == 0 && exist(fullfile(outdir, [name '.mex']), 'file') ~= 0;
  else
    mex('-outdir', outdir, '-output', name, ['CXXFLAGS=$CXXFLAGS ' flags], args{:});
    ok = exist(fullfile(outdir, [name '.' mexext()]), 'file') ~= 0;
  end
end

function cxx = host_cxx(octave)
  if octave
    cxx = strtrim(mkoctfile('-p', 'CXX'));
  else
    cxx = mex.getCompilerConfigurations('C++', 'Selected').Details.CompilerExecutable;
  end
end

function run_command(command)
  [status, output] = system(command);
  if status ~= 0
    error('bipedkin:build_mex:command', '%s failed: %s', command, output);
  end
end

% An empty value counts as unset: Octave's mex would take an empty one as
% "no flags".
function restore_environment(name, value)
  if isempty(value)
    unsetenv(name);
  else
    setenv(name, value);
  end
end

function remove_folder(folder)
  if exist('confirm_recursive_rmdir', 'builtin')
    confirm_recursive_rmdir(false, 'local');
  end
  if exist(folder, 'dir')
    rmdir(folder, 's');
  end
end
