function bipedkin_check_package(archive, reference_file, work_dir, version, mex_dir, build_dir, readelf)
% BIPEDKIN_CHECK_PACKAGE  The Octave package archive through pkg, in a
% prefix of its own: work_dir (emptied first) holds the package folders,
% pkg's lists of installed packages and its temporary files, so that
% nothing outside it changes.
%
% An archive whose MEX files were built for another Octave is refused
% before anything is installed. pkg install puts every MEX file the build
% made (those of mex_dir) and the two libraries they load into the
% package's folder for compiled files, where each MEX file finds those
% through $ORIGIN (ldd) and no run path leads into build_dir; pkg list
% names the package at its version; pkg load makes every deliverable
% callable by name, from that folder, with the built-in host's results,
% bipedkin_batch among them, and with its help text, and pkg describe
% lists each once; pkg
% uninstall takes it all away again.
  t = bipedkin_checks('package');
  ref = bipedkin_read_reference(reference_file);
  states = containers.Map({ref.states.name}, {ref.states.x});
  built = dir(fullfile(mex_dir, '*.mex'));
  built = sort({built.name});
  arch = [__octave_config_info__('canonical_host_type'), '-', __octave_config_info__('api_version')];

  confirm_recursive_rmdir(false);
  if isfolder(work_dir)
    rmdir(work_dir, 's');
  end
  mkdir(fullfile(work_dir, 'tmp'));
  setenv('TMPDIR', fullfile(work_dir, 'tmp'));
  pkg('prefix', fullfile(work_dir, 'share'), fullfile(work_dir, 'lib'));
  pkg('local_list', fullfile(work_dir, 'local_packages'));
  pkg('global_list', fullfile(work_dir, 'global_packages'));
  t.expect(isempty(find_package()), 'bipedkin is installed before the test installs it');

  % The archive as the build of another Octave would make it: its files
  % under another folder for compiled files, and its pre_install.m
  % expecting that Octave.
  other_arch = 'sparc64-unknown-linux-gnu-api-v1';
  unpacked = fullfile(work_dir, 'other');
  untar(archive, unpacked);
  top = setdiff({dir(unpacked).name}, {'.', '..'});
  t.expect(numel(top) == 1, 'the archive holds %d folders at its top, not one', numel(top));
  pre_install = fullfile(unpacked, top{1}, 'pre_install.m');
  text = fileread(pre_install);
  t.expect(~isempty(strfind(text, ['"' arch '"'])), 'pre_install.m names no "%s"', arch);
  fid = fopen(pre_install, 'w');
  fputs(fid, strrep(text, ['"' arch '"'], ['"' other_arch '"']));
  fclose(fid);
  movefile(fullfile(unpacked, top{1}, 'inst', arch), fullfile(unpacked, top{1}, 'inst', other_arch));
  other_archive = fullfile(work_dir, 'other.tar');
  tar(other_archive, top{1}, unpacked);
  try
    pkg('install', other_archive);
    t.expect(false, 'an archive built for %s was installed into %s', other_arch, arch);
  catch err
    t.expect(~isempty(strfind(err.message, other_arch)) && ~isempty(strfind(err.message, arch)), ...
             'an archive built for %s refused with "%s", which does not name both Octaves', other_arch, err.message);
  end
  t.expect(isempty(find_package()) && isempty(dir(fullfile(work_dir, 'share', 'bipedkin-*'))) ...
           && isempty(dir(fullfile(work_dir, 'lib', 'bipedkin-*'))), 'the refused archive left bipedkin installed');

  % Octave keeps the refused archive's pre_install.m as the function of
  % that name until it next looks for changed files, at a prompt: without
  % one, pkg install would run it again for the next archive.
  clear('pre_install');

  % Install: pkg list names it, and its folder for compiled files holds
  % what the build made.
  pkg('install', archive);
  desc = find_package();
  t.expect(numel(desc) == 1, 'pkg list shows bipedkin %d times after pkg install', numel(desc));
  if numel(desc) ~= 1
    t.report();
  end
  desc = desc{1};
  t.expect(strcmp(desc.version, version), 'pkg list shows bipedkin %s, not %s', desc.version, version);
  listed = evalc('pkg list');
  t.expect(~isempty(regexp(listed, ['\<bipedkin\s*\|\s*' regexptranslate('escape', version) '\s*\|'], 'once')), ...
           'pkg list prints no line for bipedkin %s:\n%s', version, listed);
  arch_dir = fullfile(desc.archprefix, arch);
  t.expect(strncmp(arch_dir, [work_dir '/'], numel(work_dir) + 1) ...
           && strncmp(desc.dir, [work_dir '/'], numel(work_dir) + 1), ...
           'the package went to %s and %s, outside %s', desc.dir, arch_dir, work_dir);
  installed = dir(fullfile(arch_dir, '*.mex'));
  installed = sort({installed.name});
  missing = setdiff(built, installed);
  extra = setdiff(installed, built);
  t.expect(isempty(missing) && isempty(extra), 'installed MEX files: missing {%s}, not built {%s}', ...
           strjoin(missing, ', '), strjoin(extra, ', '));
  libraries = {'libbipedkin_mx700.so', 'libbipedkin_emlrt.so'};
  for k = 1:numel(libraries)
    t.expect(isfile(fullfile(arch_dir, libraries{k})), '%s is not in %s', libraries{k}, arch_dir);
  end
  t.expect(exist('pos_toe_sole_l') == 0, 'pos_toe_sole_l is callable before pkg load, from "%s"', ...
           which('pos_toe_sole_l'));

  % Each installed MEX file finds our libraries next to itself, and
  % nothing through the build tree.
  found = {};
  for k = 1:numel(installed)
    file = fullfile(arch_dir, installed{k});
    [status, out] = system(sprintf('ldd "%s"', file));
    t.expect(status == 0 && isempty(strfind(out, 'not found')), 'ldd %s:\n%s', installed{k}, out);
    for m = regexp(out, '(libbipedkin_\w+\.so) => (\S+)', 'tokens')
      [name, path] = m{1}{:};
      found{end + 1} = name;
      t.expect(strcmp(path, fullfile(arch_dir, name)), '%s loads %s from %s', installed{k}, name, path);
    end
    [status, out] = system(sprintf('"%s" -d "%s"', readelf, file));
    runpath = regexp(out, 'Library (?:runpath|rpath): \[([^\]]*)\]', 'tokens', 'once');
    t.expect(status == 0 && ~isempty(runpath) && strncmp(runpath{1}, '$ORIGIN', 7), ...
             '%s: no run path beginning with $ORIGIN', installed{k});
    t.expect(isempty(strfind(out, build_dir)), '%s: a run path into the build tree:\n%s', installed{k}, out);
  end
  for k = 1:numel(libraries)
    t.expect(any(strcmp(found, libraries{k})), 'no installed MEX file loads %s', libraries{k});
  end

  % pkg load: every deliverable by name from the package, with the
  % built-in host's results.
  pkg('load', 'bipedkin');
  for d = ref.deliverables
    where = which(d.name);
    t.expect(strcmp(where, fullfile(arch_dir, [d.name '.mex'])), '%s is "%s" after pkg load', d.name, where);
    f = str2func(d.name);
    for v = d.values
      input = 0;
      if ~strcmp(d.form, 'scalar')
        input = states(v.state);
      end
      try
        [same, why] = bipedkin_same_bits(f(input), v.y, d.rows, d.cols);
        t.expect(same, '%s(%s): %s', d.name, v.state, why);
      catch err
        t.expect(false, '%s(%s) raised %s: %s', d.name, v.state, err.identifier, err.message);
      end
    end
  end
  t.expect(strcmp(which('bipedkin_batch'), fullfile(arch_dir, 'bipedkin_batch.mex')), ...
           'bipedkin_batch is "%s" after pkg load', which('bipedkin_batch'));
  % Their help text, from the help files installed beside them.
  bipedkin_check_help(reference_file, arch_dir, t);
  % bipedkin_batch at every state: a position, a Jacobian, a constraint
  % Jacobian, page by page.
  for name = {'pos_toe_sole_l', 'jac_toe_sole_r', 'constraint_jac_linkage_mex'}
    d = ref.deliverables(strcmp({ref.deliverables.name}, name{1}));
    t.expect(numel(d) == 1, 'the reference has no %s', name{1});
    if numel(d) ~= 1
      continue;
    end
    try
      x = cell2mat(values(states, {d.values.state}));
      y = reshape(bipedkin_batch(d.name, x), d.rows, d.cols, []);
      for k = 1:numel(d.values)
        [same, why] = bipedkin_same_bits(y(:, :, k), d.values(k).y, d.rows, d.cols);
        t.expect(same, 'bipedkin_batch(''%s'') page %d (%s): %s', d.name, k, d.values(k).state, why);
      end
    catch err
      t.expect(false, 'bipedkin_batch(''%s'') raised %s: %s', d.name, err.identifier, err.message);
    end
  end

  % The INDEX lists every MEX file once.
  described = pkg('describe', 'bipedkin');
  listed = cellfun(@(c) c.functions, described{1}.provides, 'UniformOutput', false);
  listed = [listed{:}];
  expected = regexprep(built, '\.mex$', '');
  t.expect(isequal(sort(listed), sort(expected)), 'pkg describe lists {%s} more or fewer times than once', ...
           strjoin(setxor(listed, expected), ', '));

  % Uninstall: the package, its folders and every deliverable gone.
  pkg('uninstall', 'bipedkin');
  t.expect(isempty(find_package()), 'pkg list still shows bipedkin after pkg uninstall');
  t.expect(~isfolder(desc.dir) && ~isfolder(arch_dir), 'pkg uninstall left %s or %s', desc.dir, arch_dir);
  for name = [{ref.deliverables.name}, {'bipedkin_batch'}]
    t.expect(exist(name{1}) == 0, '%s is still callable after pkg uninstall, from "%s"', name{1}, which(name{1}));
  end

  t.report();
end

function desc = find_package()
% The descriptions of the installed packages named bipedkin, local or global.
  [local_packages, global_packages] = pkg('list');
  all = [local_packages, global_packages];
  desc = all(cellfun(@(p) strcmp(p.name, 'bipedkin'), all));
end
